/*
 * Tells the component registry which ride components exist, which of their members a scene may
 * set, and which values it may give them. Each registration ties a type to its name in scene data,
 * optionally with a creation order, and then chains its fields, with limits where a value has to
 * stay in range. Lower orders are created first: GameManager at -100, RideTerrain at -50,
 * RideScenery at -40, then the components left at the default. The work of the components
 * themselves lies in their own classes.
 */
#include "ride/RideComponents.h"

#include "bicycle/BicyclePowerSim.h"
#include "bicycle/BicycleSplineController.h"
#include "platform/bullet/MeshCollider.h"
#include "platform/engine/Transform.h"
#include "platform/render/Animator.h"
#include "platform/render/RenderMesh.h"
#include "platform/render/TextMesh3D.h"
#include "ride/BestLapGhost.h"
#include "ride/GameManager.h"
#include "ride/RideDashboard.h"
#include "ride/RideScenery.h"
#include "ride/RideTerrain.h"
#include "ride/Target.h"
#include "route/BigWaypointCircuit.h"
#include "route/BigWaypointProgressTracker.h"

namespace velmora {

// The strings are the names scene data uses and the member pointers say where the values go. They
// match today, but renaming a member does not rename its string, and changing a string cuts off
// scenes that use the old one. The sequence of calls here is not the creation order: RideTerrain
// is registered last, yet its -50 puts it before RideScenery. AboveAtMost leaves out its lower
// bound, unlike Between, so it is used where 0 itself must be refused, as for the terrain's size
// and wavelength.
void RegisterRideComponents(ComponentRegistry& registry) {
    // The limits refuse a negative lap count from a scene, and also one above a million.
    registry.Register<Target>("Target").Field("cntLap", &Target::cntLap, FieldLimits::Between(0, 1000000));
    // None of these fields carries limits, so `sideOffset` reaches the component as the scene
    // gives it, negative values included. A rule on its range would have to be added here or kept
    // by BestLapGhost itself.
    registry.Register<BestLapGhost>("BestLapGhost")
        .Field("tracker", &BestLapGhost::tracker)
        .Field("laps", &BestLapGhost::laps)
        .Field("circuit", &BestLapGhost::circuit)
        .Field("ghost", &BestLapGhost::ghost)
        .Field("riderAnimator", &BestLapGhost::riderAnimator)
        .Field("wheelsAnimator", &BestLapGhost::wheelsAnimator)
        .Field("gapLabel", &BestLapGhost::gapLabel)
        .Field("sideOffset", &BestLapGhost::sideOffset)
        .Field("folder", &BestLapGhost::folder)
        .Field("storeLaps", &BestLapGhost::storeLaps);
    // Created before the route circuit (order 0), which reads the travel direction in its own creation handler.
    registry.Register<GameManager>("GameManager", -100)
        .Field("bicycleSim", &GameManager::bicycleSim)
        .Field("radioPlayer", &GameManager::radioPlayer)
        .Field("djPlayer", &GameManager::djPlayer)
        .Field("radioIsPlaying", &GameManager::radioIsPlaying)
        .Field("djIsPlaying", &GameManager::djIsPlaying)
        .Field("muteIsPlaying", &GameManager::muteIsPlaying)
        .Field("DeltaMinutes", &GameManager::DeltaMinutes, FieldLimits::Between(0.0, 1440.0))
        // The interval is a divisor: a scene value below 1 is refused; any value of 60 or more acts as 60.
        .Field("DeltaSeconds", &GameManager::DeltaSeconds, FieldLimits::Between(1.0, 1.0e12))
        .Field("noInternet", &GameManager::noInternet)
        .Field("waterMesh01", &GameManager::waterMesh01)
        .Custom("cubeMaps", GameManager::ApplyCubeMapsField)
        .Field("track", &GameManager::track)
        .Field("targetBike", &GameManager::targetBike)
        .Field("timController", &GameManager::timController)
        .EnumField("nameOfTime", &GameManager::nameOfTime, GameManager::TimeNameFieldValues())
        .Field("backDirection", &GameManager::backDirection)
        .Field("startTime", &GameManager::startTime, FieldLimits::Between(-24.0, 24.0))
        .Field("RandomStartTime", &GameManager::RandomStartTime)
        // The window length is a divisor too: it must be above 0.
        .Field("timeBetweenUpdates", &GameManager::timeBetweenUpdates, FieldLimits::AboveAtMost(0.0, 3600.0))
        .Field("internetCheck", &GameManager::internetCheck);
    // Both numbers have a lower limit above 0, so neither a refresh rate of zero nor a profile
    // without bars can come from a scene. The references to other objects carry no limits.
    registry.Register<RideDashboard>("RideDashboard")
        .Field("bicycleSim", &RideDashboard::bicycleSim)
        .Field("controller", &RideDashboard::controller)
        .Field("tracker", &RideDashboard::tracker)
        .Field("circuit", &RideDashboard::circuit)
        .Field("laps", &RideDashboard::laps)
        .Field("refreshRate", &RideDashboard::refreshRate, FieldLimits::Between(0.5, 120.0))
        .Field("profileBars", &RideDashboard::profileBars, FieldLimits::Between(2, 400));
    // At -40 this comes after RideTerrain, so the terrain its `terrain` field refers to has been
    // created first; moving either order past the other would undo that. Counts, `vergeWidth` and
    // `litLength` may be 0, while `litEvery` must be strictly above 0 and `lampSpacing` at least
    // 2. The upper limit of 200000 on trees and bushes bounds how many a scene can ask for.
    registry.Register<RideScenery>("RideScenery", -40)
        .Field("terrain", &RideScenery::terrain)
        .Field("roadSurface", &RideScenery::roadSurface)
        .Field("verge", &RideScenery::verge)
        .Field("hills", &RideScenery::hills)
        .Field("plants", &RideScenery::plants)
        .Field("lamps", &RideScenery::lamps)
        .Field("water", &RideScenery::water)
        .Field("pier", &RideScenery::pier)
        .Field("farm", &RideScenery::farm)
        .Field("tower", &RideScenery::tower)
        .Field("seed", &RideScenery::seed)
        .Field("treeCount", &RideScenery::treeCount, FieldLimits::Between(0, 200000))
        .Field("bushCount", &RideScenery::bushCount, FieldLimits::Between(0, 200000))
        .Field("vergeWidth", &RideScenery::vergeWidth, FieldLimits::Between(0.0, 20.0))
        .Field("litEvery", &RideScenery::litEvery, FieldLimits::Above(0.0))
        .Field("litLength", &RideScenery::litLength, FieldLimits::AtLeast(0.0))
        .Field("lampSpacing", &RideScenery::lampSpacing, FieldLimits::Between(2.0, 10000.0));
    // Created before the colliders, so that they are built with the ground it hands them.
    registry.Register<RideTerrain>("RideTerrain", -50)
        .Field("circuit", &RideTerrain::circuit)
        .Field("road", &RideTerrain::road)
        .Field("seed", &RideTerrain::seed)
        .Field("size", &RideTerrain::size, FieldLimits::AboveAtMost(0.0, 200000.0))
        .Field("resolution", &RideTerrain::resolution, FieldLimits::Between(2, 4097))
        .Field("baseHeight", &RideTerrain::baseHeight, FieldLimits::Between(-10000.0, 10000.0))
        .Field("hillHeight", &RideTerrain::hillHeight, FieldLimits::Between(-10000.0, 10000.0))
        .Field("hillWavelength", &RideTerrain::hillWavelength, FieldLimits::AboveAtMost(0.0, 1000000.0))
        .Field("basinDepth", &RideTerrain::basinDepth, FieldLimits::Between(-10000.0, 10000.0))
        .Field("basinRadius", &RideTerrain::basinRadius, FieldLimits::AboveAtMost(0.0, 1000000.0))
        .Field("roadWidth", &RideTerrain::roadWidth, FieldLimits::AboveAtMost(0.0, 1000.0))
        .Field("flatMargin", &RideTerrain::flatMargin, FieldLimits::Between(0.0, 1000.0))
        .Field("shoulder", &RideTerrain::shoulder, FieldLimits::AboveAtMost(0.0, 1000.0))
        .Field("roadClearance", &RideTerrain::roadClearance, FieldLimits::Between(0.0, 1000.0))
        .Field("roadStep", &RideTerrain::roadStep, FieldLimits::AboveAtMost(0.1, 1000.0))
        .Field("landFollowsRoute", &RideTerrain::landFollowsRoute)
        .Field("roadStartWaypoint", &RideTerrain::roadStartWaypoint, FieldLimits::AtLeast(0))
        .Field("roadEndWaypoint", &RideTerrain::roadEndWaypoint, FieldLimits::AtLeast(0));
}

}  // namespace velmora
