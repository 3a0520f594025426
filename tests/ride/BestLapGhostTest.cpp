#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/render/TextMesh3D.h"
#include "ride/BestLapGhost.h"
#include "ride/Target.h"
#include "route/BigWaypointCircuit.h"
#include "route/BigWaypointProgressTracker.h"
#include "route/RouteKey.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A square route of 1250 m, a rider moved along it by the test with the route's progress tracker on it, a lap
// counter that the test touches as the line would, and the ghost with its bike and gap label, keeping its laps
// in a folder of its own. Laps take over four minutes, as the counter needs between two counts.
class GhostRide {
public:
    /// In a new folder, or in `shared` (left in place).
    explicit GhostRide(std::optional<fs::path> shared = std::nullopt) : ownsFolder(!shared) {
        if (shared) {
            folder = *shared;
        } else {
            std::string pattern = (fs::temp_directory_path() / "velmora-ghost-XXXXXX").string();
            EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
            folder = pattern;
        }
        Scene& scene = f.EmptyScene();
        circuit = &scene.CreateObject("Route").AddComponent<BigWaypointCircuit>();
        Target::ResetForTests();
        const Vector3 corners[] = {{0, 0, 0}, {0, 0, 312.5f}, {312.5f, 0, 312.5f}, {312.5f, 0, 0}};
        for (int i = 0; i < 4; ++i) {
            GameObject& point = scene.CreateObject("WP" + std::to_string(i));
            point.transform().SetPosition(corners[i]);
            circuit->waypointList.items.push_back(&point.transform());
        }
        circuit->setDirection(true);
        circuit->smoothRoute = false;
        rider = &scene.CreateObject("Rider");
        tracker = &rider->AddComponent<BigWaypointProgressTracker>();
        tracker->circuit = circuit;
        counter = &scene.CreateObject("Line").AddComponent<Target>();
        bike = &scene.CreateObject("GhostBike");
        label = &scene.CreateObject("Gap").AddComponent<TextMesh3D>();
        ghost = &scene.CreateObject("BestLap").AddComponent<BestLapGhost>();
        ghost->tracker = tracker;
        ghost->laps = counter;
        ghost->circuit = circuit;
        ghost->ghost = bike;
        ghost->gapLabel = label;
        ghost->folder = folder.string();
        f.Frame();
    }
    ~GhostRide() {
        if (ownsFolder) fs::remove_all(folder);
    }

    double Now() const { return f.engine->time().timeAsDouble(); }
    // Rides at `metresPerSecond` for `seconds`, the rider's distance along the route going on from `distance`.
    void Ride(double metresPerSecond, double seconds) {
        const double end = Now() + seconds;
        while (Now() + 1e-9 < end) {
            f.Frame();
            distance += metresPerSecond * f.engine->time().deltaTime();
            rider->transform().SetPosition(circuit->GetRoutePosition(static_cast<float>(distance)));
        }
    }
    /// The rider at the line: a contact of the lap counter.
    void CountLap() { counter->OnTriggerEnter(*tracker); }
    fs::path LapFile() const { return LapStore(folder).FileFor(RouteKey(*circuit), "forward"); }

    test::EngineFixture f;
    bool ownsFolder;
    fs::path folder;
    BigWaypointCircuit* circuit;
    GameObject* rider;
    BigWaypointProgressTracker* tracker;
    Target* counter;
    GameObject* bike;
    TextMesh3D* label;
    BestLapGhost* ghost;
    double distance = 0.0;
};

TEST(BestLapGhost, ALapFromCountToCountIsStoredWithItsProfileAndItsGhostRidesTheNextLap) {
    const struct {
        double speed;
        double gap;
        const char* text;
    } cases[] = {{4.0, 2.0, "+2.0 s"}, {6.0, -2.0, "\u22122.0 s"}};
    for (const auto& c : cases) {
        GhostRide ride;
        ride.CountLap();
        ride.Ride(5.0, 250.0);
        EXPECT_FALSE(ride.bike->activeSelf()) << "no best lap yet";
        EXPECT_FALSE(ride.ghost->gap());
        ride.CountLap();
        ASSERT_EQ(ride.counter->cntLap, 2);
        ride.Ride(c.speed, 0.05);
        ASSERT_TRUE(ride.ghost->FinishWrites());

        // The lap as stored: 250 s, the whole route, the distance at every second.
        const LapFile file = LapStore(ride.folder).Load(RouteKey(*ride.circuit), "forward");
        ASSERT_FALSE(file.damage) << *file.damage;
        ASSERT_EQ(file.laps.size(), 1u);
        const StoredLap& lap = file.laps[0];
        EXPECT_TRUE(lap.complete);
        EXPECT_NEAR(lap.seconds(), 250.0, 0.03);
        EXPECT_NEAR(lap.distance(), 1250.0, 0.3);
        ASSERT_EQ(lap.profile.samples().size(), 251u);
        for (int k : {1, 10, 125, 249}) EXPECT_NEAR(lap.profile.samples()[k], 5.0 * k, 0.3) << k << " s";

        // Ten seconds into the next lap the ghost is 50 m on, beside the route; the gap is the time the rider
        // took more (or less) to get where the ghost was.
        const double lapStart = ride.tracker->progressDistance() - c.speed * 0.05;
        ride.Ride(c.speed, 10.0 - 0.05);
        ASSERT_TRUE(ride.bike->activeSelf());
        ASSERT_TRUE(ride.ghost->ghostProgress());
        EXPECT_NEAR(*ride.ghost->ghostProgress() - lapStart, 50.0, 0.4);
        const RoutePoint there = ride.circuit->GetRoutePoint(static_cast<float>(*ride.ghost->ghostProgress()));
        const Vector3 beside = there.position + Vector3::Cross(Vector3::Up(), there.direction) * ride.ghost->sideOffset;
        EXPECT_LT((ride.bike->transform().position() - beside).Magnitude(), 1e-3f);
        ASSERT_TRUE(ride.ghost->gap());
        EXPECT_NEAR(*ride.ghost->gap(), c.gap, 0.06);
        ride.Ride(c.speed, 0.02);
        EXPECT_EQ(ride.label->text, c.text);
        EXPECT_EQ(ride.counter->cntLap, 2) << "the ghost counts no laps";
    }
}

TEST(BestLapGhost, ALapThatIsNotTheWholeRouteIsStoredButNeverRaced) {
    GhostRide ride;
    ride.CountLap();
    // A count missed at the line: two rounds in one lap.
    ride.Ride(10.0, 250.0);
    ride.CountLap();
    ride.Ride(10.0, 2.0);
    ASSERT_TRUE(ride.ghost->FinishWrites());
    const LapFile file = LapStore(ride.folder).Load(RouteKey(*ride.circuit), "forward");
    ASSERT_EQ(file.laps.size(), 1u);
    EXPECT_FALSE(file.laps[0].complete);
    EXPECT_FALSE(ride.ghost->best());
    EXPECT_FALSE(ride.bike->activeSelf());
}

TEST(BestLapGhost, ADamagedLapFileIsReportedOnceIgnoredAndKeptUntilThereIsALapToWrite) {
    GhostRide before;
    const fs::path file = before.LapFile();
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "{\"format\": \"velmora laps\", \"version\": 1, \"laps\": [";
    const std::string damaged = ReadFile(file);

    GhostRide ride(before.folder);
    ride.CountLap();
    ride.Ride(5.0, 200.0);
    int reports = 0;
    for (const auto& line : ride.f.memory->Snapshot()) reports += line.find(file.string()) != std::string::npos;
    EXPECT_EQ(reports, 1) << "reported once";
    EXPECT_TRUE(ride.f.LogContains("its laps are not used"));
    EXPECT_FALSE(ride.ghost->best());
    EXPECT_FALSE(ride.bike->activeSelf());
    EXPECT_EQ(ReadFile(file), damaged) << "no lap yet: the file stays as it was";

    ride.Ride(5.0, 50.0);
    ride.CountLap();
    ride.Ride(5.0, 0.1);
    ASSERT_TRUE(ride.ghost->FinishWrites());
    EXPECT_EQ(ReadFile(file.string() + ".damaged"), damaged) << "kept aside";
    EXPECT_EQ(LapStore(ride.folder).Load(RouteKey(*ride.circuit), "forward").laps.size(), 1u);
}

TEST(BestLapGhost, ACountSetFromOutsideStartsNoLap) {
    GhostRide ride;
    ride.CountLap();
    ride.Ride(5.0, 250.0);
    ride.CountLap();
    ride.Ride(5.0, 20.0);
    ASSERT_TRUE(ride.bike->activeSelf());
    // A ride continued from its journal sets its count: where that lap began is not known.
    ride.counter->cntLap = 7;
    ride.Ride(5.0, 1.0);
    EXPECT_FALSE(ride.bike->activeSelf());
    EXPECT_FALSE(ride.ghost->gap());
    EXPECT_EQ(ride.label->text, "");
    ride.Ride(5.0, 249.0);
    ride.CountLap();
    ASSERT_EQ(ride.counter->cntLap, 8);
    ride.Ride(5.0, 5.0);
    EXPECT_TRUE(ride.bike->activeSelf()) << "raced again from the line";
    ASSERT_TRUE(ride.ghost->FinishWrites());
    EXPECT_EQ(ride.ghost->lapsKnown(), 1u) << "the lap of unknown start is not stored";
}

TEST(BestLapGhost, LapsAcrossTheTrackersWrapKeepTheirLengthAndTheGhostItsPlace) {
    GhostRide ride;
    // Far along, just short of the distance where the tracker takes whole laps out of its progress.
    const double start = BigWaypointProgressTracker::WrapDistance - 600.0;
    ride.Ride(1000.0, start / 1000.0);
    // Riding at a rider's pace long enough for the tracker to close up from the fast approach.
    ride.Ride(5.0, 5.0);
    ride.CountLap();
    ride.Ride(5.0, 250.0);
    ASSERT_GT(ride.tracker->wrappedLaps(), 0) << "the lap crossed the wrap";
    ride.CountLap();
    ASSERT_EQ(ride.counter->cntLap, 2);
    ride.Ride(4.0, 10.0);
    ASSERT_TRUE(ride.ghost->FinishWrites());
    ASSERT_EQ(ride.ghost->lapsKnown(), 1u);
    ASSERT_TRUE(ride.ghost->lastLap());
    EXPECT_TRUE(ride.ghost->lastLap()->complete);
    EXPECT_NEAR(ride.ghost->lastLap()->distance(), 1250.0, 0.5);
    // Ten seconds into the next lap: 50 m from its start for the ghost, 40 for the rider.
    ASSERT_TRUE(ride.ghost->ghostProgress());
    EXPECT_NEAR(*ride.ghost->ghostProgress() - ride.tracker->progressDistance(), 10.0, 0.3);
    const RoutePoint ahead = ride.circuit->GetRoutePoint(ride.tracker->progressDistance() + 10.0f);
    EXPECT_LT((ride.bike->transform().position() - ahead.position).Magnitude(), 1.5f + 0.3f) << "beside the road there";
    EXPECT_NEAR(*ride.ghost->gap(), 2.0, 0.06);
}

TEST(BestLapGhost, GapTextHasASignAndOneDecimal) {
    EXPECT_EQ(BestLapGhost::GapText(-4.24), "\u22124.2 s");
    EXPECT_EQ(BestLapGhost::GapText(3.06), "+3.1 s");
    EXPECT_EQ(BestLapGhost::GapText(0.04), "0.0 s");
    EXPECT_EQ(BestLapGhost::GapText(-0.04), "0.0 s");
    EXPECT_EQ(BestLapGhost::GapText(-65.0), "\u221265.0 s");
}

}  // namespace
}  // namespace velmora
