#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/math/Color.h"
#include "platform/math/Vector2.h"
#include "platform/math/Vector3.h"
#include "platform/render/InstanceSet.h"

namespace velmora {

class RideTerrain;
class RenderMesh;
class Transform;

/// What the ride's world has beside its ground and road, all of it worked out from the terrain and a seed
/// (the same seed, the same world): the road's surface with its markings and its lamp light, a verge on
/// both sides, lamp posts along lit stretches, trees and bushes (none on the road or the verge, none in the
/// lake, denser in woods), a pier into the lake from the shore nearest the road, a farm on the flattest
/// ground beside the road, a lookout tower on the highest ground near it, and a ring of hills on the
/// horizon. Worked out on the loading thread (OnLoad), handed to its meshes, sets and landmarks when created.
class RideScenery : public Component {
public:
    /// The ground and the road this world is laid on.
    RideTerrain* terrain = nullptr;
    /// Receivers: the road's surface ("Road" style), the verge ("Verge"), the hills ("Far").
    RenderMesh* roadSurface = nullptr;
    RenderMesh* verge = nullptr;
    RenderMesh* hills = nullptr;
    /// Receivers of the trees and bushes, and of the lamp posts.
    InstanceSet* plants = nullptr;
    InstanceSet* lamps = nullptr;
    /// The lake's surface (its height is the water level).
    Transform* water = nullptr;
    /// Landmarks, placed and turned here.
    Transform* pier = nullptr;
    Transform* farm = nullptr;
    Transform* tower = nullptr;

    std::int32_t seed = 1;
    /// Most trees and bushes placed.
    std::int32_t treeCount = 6000;
    std::int32_t bushCount = 2500;
    /// Width of the verge beside each edge of the road, metres.
    float vergeWidth = 1.6f;
    /// A lit stretch of road, `litLength` metres long, is centred every `litEvery` metres from the start (so
    /// the start is lit whichever way the ride goes), with a lamp every `lampSpacing` metres.
    float litEvery = 1300.0f;
    float litLength = 500.0f;
    float lampSpacing = 30.0f;

    void OnLoad() override;
    void OnCreate() override;

    // What was worked out (valid after loading).
    const std::vector<InstanceSet::Instance>& placedPlants() const { return plants_; }
    const std::vector<InstanceSet::Instance>& placedLamps() const { return lamps_; }
    /// Distance (horizontal) from a world point to the road's centre line. With `within`, a distance beyond it
    /// may come back as anything beyond it (the search stops early).
    float RoadDistance(float x, float z, float within = 1e9f) const;
    /// Route distance of the road's sample `k`, metres from the start.
    const std::vector<float>& roadDistances() const { return distances_; }
    /// Lamp light baked on the road surface's vertices (two a cross-section, the first repeated at the end).
    const std::vector<float>& roadLight() const { return roadLight_; }
    float waterLevel() const { return waterLevel_; }
    Vector3 pierPosition() const { return pierPosition_; }
    Vector3 farmPosition() const { return farmPosition_; }
    Vector3 towerPosition() const { return towerPosition_; }

private:
    void Build();
    void BuildRoad();
    void PlaceLandmarks();
    void PlacePlants();
    void BuildHills();
    bool Free(float x, float z, float keepAway) const;

    bool built_ = false;
    float waterLevel_ = -1e9f;
    // Road centre line, its unit across vectors and half width, and the route distance of each sample.
    std::vector<Vector3> centres_;
    std::vector<Vector3> across_;
    std::vector<float> distances_;
    float halfWidth_ = 3.0f;
    float length_ = 0.0f;
    // A bucket grid over the road's samples for distance queries.
    float bucketSize_ = 50.0f;
    std::vector<std::vector<int>> buckets_;
    int bucketsX_ = 0, bucketsZ_ = 0;
    Vector2 bucketOrigin_;

    // Meshes to hand over.
    std::vector<Vector3> roadVertices_, vergeVertices_, hillVertices_;
    std::vector<std::uint32_t> roadTriangles_, vergeTriangles_, hillTriangles_;
    std::vector<Vector2> roadUv_;
    std::vector<Color> roadColors_, vergeColors_, hillColors_;
    std::vector<float> roadLight_, vergeLight_;
    std::vector<InstanceSet::Instance> plants_, lamps_;
    Vector3 pierPosition_, farmPosition_, towerPosition_;
    float pierYaw_ = 0.0f, farmYaw_ = 0.0f;
    bool havePier_ = false;
};

}  // namespace velmora
