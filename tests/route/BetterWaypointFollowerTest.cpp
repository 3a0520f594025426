/*
 * Drives a waypoint follower through simulated engine frames and compares its state with values
 * worked out by hand or by a small model. FollowerFixture builds an engine, a circuit, the moving
 * object and a call recorder, but runs no frame, so a test first sets the follower's fields and
 * then steps the engine. Progress, speeds and positions are read from the follower after a frame,
 * while delayed calls by name end up in CallRecorder with their time. The last test loads its
 * scene from JSON instead, to check how component references are resolved. Exact float comparisons
 * rely on frame rates and speeds chosen to give round numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/GizmoSink.h"
#include "route/BetterWaypointFollower.h"
#include "route/BigWaypointCircuit.h"
#include "route/RouteComponents.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

// A scene script whose methods the follower's timed calls reach; it records when each ran.
class CallRecorder : public Component {
public:
    void First() { calls.push_back({"First", engine().time().timeAsDouble()}); }
    void Second() { calls.push_back({"Second", engine().time().timeAsDouble()}); }
    struct Call {
        std::string name;
        double time;
    };
    // Kept in the order the calls ran and never cleared, so a count covers the whole life of the
    // fixture.
    std::vector<Call> calls;
    int Count(const std::string& name) const {
        int count = 0;
        for (const auto& call : calls) count += call.name == name ? 1 : 0;
        return count;
    }
};

// Not registered: not a script, so it has no methods callable by name.
class PlainComponent : public Component {};

// Built once on first use and then kept for the rest of the program, because the fixtures hand its
// address to the engine. The strings given to Method are the names that invokeNames has to match.
const ComponentRegistry& Registry() {
    static const ComponentRegistry registry = [] {
        ComponentRegistry r;
        RegisterRouteComponents(r);
        r.Register<CallRecorder>("CallRecorder")
            .Method("First", &CallRecorder::First)
            .Method("Second", &CallRecorder::Second);
        return r;
    }();
    return registry;
}

// Straight chords through the given points, in scene order, and a follower object that starts elsewhere.
// At 8 frames a second and a route speed of 40 one carrot step is exactly 0.8 * 0.125 * 40 = 4 units, so
// progress distances at frame starts are whole multiples of 4.
class FollowerFixture {
public:
    // Only builds the scene. Fields such as direction, smoothRoute or initialSpeed can therefore
    // still be changed by a test before the first frame takes them up.
    explicit FollowerFixture(const std::vector<Vector3>& points, float fps = 8.0f)
        : f(DateTime(2024, 1, 1), fps, &Registry()) {
        scene = &f.EmptyScene();
        circuit = &scene->CreateObject("Route").AddComponent<BigWaypointCircuit>();
        circuit->direction = true;
        circuit->smoothRoute = false;
        for (Vector3 p : points) {
            GameObject& wp = scene->CreateObject("WP");
            wp.transform().SetPosition(p);
            circuit->waypointList.items.push_back(&wp.transform());
        }
        GameObject& boat = scene->CreateObject("Boat");
        // Far from the waypoints used here and at a height of 7, so that being placed on waypoint
        // 0 is a visible change and not the starting state.
        boat.transform().SetPosition({-50, 7, -50});
        follower = &boat.AddComponent<BetterWaypointFollower>();
        follower->circuit = circuit;
        follower->routeSpeed = 40.0f;
        recorder = &scene->CreateObject("Script").AddComponent<CallRecorder>();
    }
    Transform& boat() { return follower->transform(); }
    // Counts lines, not occurrences: a line that holds the text twice adds one.
    int CountLogLines(const std::string& text) const {
        int count = 0;
        for (const auto& line : f.memory->Snapshot()) count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    // Declared first because the constructor body creates the scene through it. The members after
    // it are plain pointers to objects made through that scene, and the fixture deletes none of
    // them.
    test::EngineFixture f;
    Scene* scene;
    BigWaypointCircuit* circuit;
    BetterWaypointFollower* follower;
    CallRecorder* recorder;
};

// Stretch lengths 98, 1, 99, 99, 99: ring 396. Stretch 1 (98..99) lies between two multiples of 4.
const std::vector<Vector3> ShortStretchRoute = {{0, 0, 0}, {98, 0, 0}, {99, 0, 0}, {99, 0, 99}, {0, 0, 99}};

TEST(BetterWaypointFollower, StartsOnWaypointZeroFacingTheLookAheadPointWithItsOwnDistanceTable) {
    struct Case {
        bool varyingSpeed;
        float expectedSpeed;
    };
    // The same reset has to choose between two sources for the speed: routeSpeed (40) when the
    // speed is fixed, initialSpeed (12.5) when it varies. The two values differ so that a mix-up
    // shows.
    for (Case c : {Case{false, 40.0f}, Case{true, 12.5f}}) {
        SCOPED_TRACE(c.varyingSpeed);
        FollowerFixture t({{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}});
        t.follower->varyingSpeed = c.varyingSpeed;
        t.follower->initialSpeed = 12.5f;
        t.follower->waypointSpeedFactors = {1, 1, 1, 1};
        t.f.Frames(5);  // moved off the start
        // Without this the checks after the reset would also pass for an object that had never
        // left waypoint 0.
        ASSERT_NE(t.boat().position(), Vector3(0, 0, 0));

        t.follower->ResetBigWaypointCircuit();
        EXPECT_EQ(t.boat().position(), Vector3(0, 0, 0));
        EXPECT_EQ(t.follower->progressDistance(), 0.0f);
        EXPECT_EQ(t.follower->currentSpeed(), c.expectedSpeed);
        // 106.576 along the route: 6.576 up the second side.
        Vector3 faced = t.circuit->GetRoutePoint(106.576f).position;
        EXPECT_NEAR(faced.z, 6.576f, 1e-4f);
        // The object stands at the origin, so the vector to the faced point is that point's own
        // position, and normalizing it gives the expected forward axis.
        EXPECT_EQ(t.boat().forward(), faced.Normalized());
        // Four waypoints give five entries: the last one, 400, is the ring length after the
        // closing side back to waypoint 0.
        EXPECT_EQ(t.follower->distances(), (std::vector<float>{0, 100, 200, 300, 400}));
        EXPECT_EQ(t.follower->distances(), t.circuit->distances());
    }
}

TEST(BetterWaypointFollower, DistanceTableFollowsTheCircuitsReversedOrder) {
    FollowerFixture t({{0, 0, 0}, {30, 0, 0}, {30, 0, 40}, {0, 0, 100}});
    t.circuit->direction = false;  // travelled as 0, 3, 2, 1
    t.f.Frame();
    ASSERT_EQ(t.follower->distances().size(), 5u);
    // The first stretch now runs from waypoint 0 to waypoint 3, which is 100 units. In list order
    // it would run to waypoint 1 and this entry would be 30.
    EXPECT_EQ(t.follower->distances()[1], 100.0f);
    EXPECT_EQ(t.follower->distances(), t.circuit->distances());
}

TEST(BetterWaypointFollower, FixedSpeedIgnoresTheFactors) {
    FollowerFixture t(ShortStretchRoute);
    t.follower->waypointSpeedFactors = {2, 0.5f, 3, 1, 1};
    // 200 frames of 5 units are 1000 units of travel on a ring of 396, so the follower passes
    // through stretches with different factors. Applying the first factor, 2, would already aim at
    // 40^2 - 0.99 instead of 40.
    for (int frame = 0; frame < 200; ++frame) {
        t.f.Frame();
        ASSERT_EQ(t.follower->currentSpeed(), 40.0f) << "frame " << frame;
    }
}

// Runs a float model of the speed rule beside the follower and compares the two after each frame.
// The cases cover speeding up, slowing down from above the target, and a smaller acceleration
// through the exponent rateOfChange.
TEST(BetterWaypointFollower, VaryingSpeedApproachesTheTargetByAccelerationTimesDtAndSnapsWithinAFiftieth) {
    struct Case {
        float initialSpeed;
        float rateOfChange;
    };
    for (Case c : {Case{0.0f, 1.0f}, Case{60.0f, 1.0f}, Case{0.0f, 0.5f}}) {
        SCOPED_TRACE(c.initialSpeed);
        SCOPED_TRACE(c.rateOfChange);
        // At 72 frames a second: a step of acceleration x dt is below twice the snap band, so it settles.
        FollowerFixture t(ShortStretchRoute, 72.0f);
        t.follower->varyingSpeed = true;
        t.follower->initialSpeed = c.initialSpeed;
        t.follower->rateOfChange = c.rateOfChange;
        t.follower->waypointSpeedFactors = {1, 1, 1, 1, 1};
        // With all factors at 1 the target is 40^1 - 0.99 = 39.01 in whichever stretch the
        // follower is, so crossing a waypoint does not disturb the model.
        const float target = 40.0f - 0.99f;
        const float acceleration = std::pow(40.0f, c.rateOfChange);
        float expected = c.initialSpeed;
        bool snapped = false;
        const float dt = static_cast<float>(1.0 / 72.0);
        // Eight seconds are enough for the slowest case: with exponent 0.5 the acceleration is
        // about 6.32, and 39.01 / 6.32 is about 6.2 seconds.
        for (int frame = 0; frame < 72 * 8; ++frame) {
            // The choice uses the speed from before this frame's step. From 0 with acceleration 40
            // a step is 40 / 72 = 0.556 and the band is 40 / 50 = 0.8. After 69 steps the speed is
            // about 38.33, which is 0.68 short of 39.01, so the 70th frame sets the target itself.
            if (std::fabs(expected - target) > acceleration / 50.0f)
                expected += acceleration * (target < expected ? -1.0f : 1.0f) * dt;
            else
                expected = target;
            t.f.Frame();
            ASSERT_EQ(t.follower->waypointSpeed(), target);
            ASSERT_EQ(t.follower->acceleration(), acceleration);
            ASSERT_FLOAT_EQ(t.follower->currentSpeed(), expected) << "frame " << frame;
            // Checked apart from the model: the very first frame already takes one step from
            // initialSpeed, for example from 60 down to about 59.44.
            if (frame == 0) {
                const float direction = c.initialSpeed < target ? 1.0f : -1.0f;
                EXPECT_FLOAT_EQ(t.follower->currentSpeed(), c.initialSpeed + direction * acceleration * dt);
            }
            snapped = snapped || t.follower->currentSpeed() == target;
        }
        EXPECT_TRUE(snapped);
        // Exact equality is possible because the snap assigns the target; repeated float additions
        // alone would leave a remainder.
        EXPECT_EQ(t.follower->currentSpeed(), target);
    }
}

TEST(BetterWaypointFollower, PerStretchFactorsSetThatStretchsTargetSpeed) {
    FollowerFixture t({{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}});
    t.follower->routeSpeed = 4.0f;
    t.follower->varyingSpeed = true;
    t.follower->initialSpeed = 4.0f;
    t.follower->waypointSpeedFactors = {2.5f, 1.5f, 1.0f, 1.0f};
    t.f.Frame();
    EXPECT_EQ(t.follower->lastWaypoint(), 0);
    EXPECT_EQ(t.follower->waypointSpeed(), std::pow(4.0f, 2.5f) - 0.99f);
    // Stops at the first frame that leaves stretch 0, so the checks below see the new target in
    // the same frame in which lastWaypoint changes. The cap of 60 simulated seconds keeps a
    // follower that stands still from hanging the test.
    for (int frame = 0; frame < 8 * 60 && t.follower->lastWaypoint() == 0; ++frame) t.f.Frame();
    EXPECT_EQ(t.follower->lastWaypoint(), 1);
    EXPECT_EQ(t.follower->waypointSpeed(), std::pow(4.0f, 1.5f) - 0.99f);
}

TEST(BetterWaypointFollower, EnteringAnEnabledStretchSchedulesOneCallAndASkippedStretchNone) {
    FollowerFixture t(ShortStretchRoute);
    t.follower->invokeMethods = true;
    // The tables are indexed by stretch. Stretch 1 is enabled with a valid method on purpose: a
    // call made up later for a stretch that was jumped over would appear as "First".
    t.follower->invokeWaypointEnabled = {false, true, true, false, false};
    t.follower->invokeNames = {"", "First", "Second", "", ""};
    t.follower->invokeDelay = {0, 0, 0.25f, 0, 0};
    t.follower->invokeObject = {nullptr, t.recorder, t.recorder, nullptr, nullptr};

    double entered = -1.0;
    // 60 frames move the object 300 units. Entering stretch 2 a second time would need a progress
    // of 396 + 99 = 495, so one call is the right count for this run.
    for (int frame = 0; frame < 60; ++frame) {
        const int before = t.follower->lastWaypoint();
        t.f.Frame();
        if (before != 2 && t.follower->lastWaypoint() == 2) entered = t.f.engine->time().timeAsDouble();
        // Frame-start progress distances are multiples of 4: never inside 98..99.
        ASSERT_NE(t.follower->lastWaypoint(), 1);
    }
    ASSERT_GE(entered, 0.0);
    EXPECT_EQ(t.recorder->Count("First"), 0);
    ASSERT_EQ(t.recorder->Count("Second"), 1);  // many frames in stretch 2, one call
    // The delay counts from the time of the frame that entered the stretch. 0.25 seconds are
    // exactly two frames of 0.125, so the due time falls on a frame and is not rounded up to a
    // later one.
    EXPECT_NEAR(t.recorder->calls[0].time, entered + 0.25, 1e-9);
}

TEST(BetterWaypointFollower, WaypointZerosCallComesAfterALapAndNotAtTheStart) {
    FollowerFixture t(ShortStretchRoute);
    t.follower->invokeMethods = true;
    t.follower->invokeWaypointEnabled = {true, false, false, false, false};
    t.follower->invokeNames = {"First", "", "", "", ""};
    t.follower->invokeDelay = {0, 0, 0, 0, 0};
    t.follower->invokeObject = {t.recorder, nullptr, nullptr, nullptr, nullptr};

    // Progress distance at the end of each frame, and the wrap: more than a ring length loses one ring
    // length at the start of the next frame, then the frame adds its whole steps of 4.
    std::vector<float> progress;
    while (t.f.engine->time().timeAsDouble() < 25.0) {
        t.f.Frame();
        progress.push_back(t.follower->progressDistance());
        // The wrap shows as a drop from above 98, the end of stretch 0, to below it. The size test
        // comes before the lookup because after the first frame there is no previous entry, and
        // size() - 2 would underflow.
        if (t.follower->progressDistance() < 98.0f && progress.size() > 1 && progress[progress.size() - 2] > 98.0f)
            break;
    }
    ASSERT_GE(progress.size(), 2u);
    const float before = progress[progress.size() - 2];
    const float after = progress.back();
    EXPECT_GT(before, 396.0f);
    // If the frame before ended at 400, the wrap leaves 400 - 396 = 4, and an end value of 8 means
    // that one step of 4 was added. These values are whole numbers, which float holds exactly, so
    // fmod can be compared with 0.
    const float added = after - (before - 396.0f);
    EXPECT_GE(added, 4.0f);
    EXPECT_EQ(std::fmod(added, 4.0f), 0.0f);
    EXPECT_EQ(t.follower->lastWaypoint(), 0);
    t.f.Frame();  // the delayed call (no delay) runs at the next frame's call pass
    // The recorder has been listening since the start, so a total of one also proves that no call
    // was made when the follower began on waypoint 0.
    EXPECT_EQ(t.recorder->Count("First"), 1);
}

// Runs frames for `seconds` and counts, per stretch, the frames in which the follower entered it.
std::vector<int> RunCountingEntries(FollowerFixture& t, double seconds) {
    // Callers must use zero delays, since just one further frame is run for pending calls, and
    // they get the follower back with invokeMethods switched off.
    std::vector<int> entries(t.circuit->Waypoints().size(), 0);
    const double end = t.f.engine->time().timeAsDouble() + seconds;
    while (t.f.engine->time().timeAsDouble() < end) {
        const int before = t.follower->lastWaypoint();
        t.f.Frame();
        // Compares the stretch before and after the frame, so staying in a stretch adds nothing
        // and coming back to it a lap later counts again.
        if (t.follower->lastWaypoint() != before) ++entries[static_cast<std::size_t>(t.follower->lastWaypoint())];
    }
    // One more frame for calls scheduled in the last one, scheduling nothing new.
    t.follower->invokeMethods = false;
    t.f.Frame();
    return entries;
}

TEST(BetterWaypointFollower, CallsThatCannotBeMadeAreSkippedAndAnUnknownMethodIsLoggedOncePerEntry) {
    FollowerFixture t({{0, 0, 0}, {20, 0, 0}, {20, 0, 20}, {0, 0, 20}});
    // PlainComponent is missing from the registry, so "First" cannot be looked up on it even
    // though the recorder has a method of that name.
    auto& plain = t.scene->CreateObject("Plain").AddComponent<PlainComponent>();
    t.follower->invokeMethods = true;
    // Stretch 1: unknown method; stretch 2: not a script; stretch 3: no component.
    t.follower->invokeWaypointEnabled = {false, true, true, true};
    t.follower->invokeNames = {"", "NoSuchMethod", "First", "First"};
    t.follower->invokeDelay = {0, 0, 0, 0};
    t.follower->invokeObject = {nullptr, t.recorder, &plain, nullptr};
    // Six seconds at 40 units a second are 240 units, three times round the ring of 80, which
    // gives the repeated entries that the per-entry log count needs.
    const std::vector<int> entries = RunCountingEntries(t, 6.0);
    ASSERT_GE(entries[1], 2);
    EXPECT_GE(entries[2], 2);
    EXPECT_EQ(t.CountLogLines("has no method named \"NoSuchMethod\""), entries[1]);
    EXPECT_TRUE(t.recorder->calls.empty());
}

TEST(BetterWaypointFollower, TablesShorterThanTheWaypointCountLeaveTheirStretchesOut) {
    FollowerFixture t({{0, 0, 0}, {20, 0, 0}, {20, 0, 20}, {0, 0, 20}}, 72.0f);
    t.follower->invokeMethods = true;
    t.follower->varyingSpeed = true;
    // Enabling all four stretches leaves the short tables as the reason for silence: stretches 2
    // and 3 have neither a name nor an object, and stretch 3 has no delay either.
    t.follower->invokeWaypointEnabled = {true, true, true, true};
    t.follower->invokeNames = {"First", "Second"};
    t.follower->invokeObject = {t.recorder, t.recorder};
    t.follower->invokeDelay = {0, 0, 0};
    t.follower->waypointSpeedFactors = {1};  // missing factors count as 1
    const std::vector<int> entries = RunCountingEntries(t, 8.0);
    // Keeps the counts below from agreeing merely as 0 == 0, and shows that a stretch without
    // table entries was really entered.
    ASSERT_GE(entries[0], 1);
    ASSERT_GE(entries[2], 1);
    EXPECT_EQ(t.recorder->Count("First"), entries[0]);
    EXPECT_EQ(t.recorder->Count("Second"), entries[1]);
    EXPECT_EQ(t.recorder->calls.size(), static_cast<std::size_t>(entries[0] + entries[1]));
    // One factor of 1 is given and the missing ones act as 1 too, so the target stays 39.01 all
    // round the ring and the speed has settled there.
    EXPECT_EQ(t.follower->currentSpeed(), 40.0f - 0.99f);
}

TEST(BetterWaypointFollower, TheObjectMovesOnlyTowardACarrotAtLeastTenUnitsAhead) {
    FollowerFixture t({{0, 0, 0}, {60, 0, 0}, {60, 0, 40}, {30, 0, 60}, {0, 0, 40}}, 72.0f);
    t.follower->routeSpeed = 25.0f;
    t.circuit->smoothRoute = true;
    // This frame brings the object from its remote start onto the route. It stays outside the loop
    // because that jump is not a step of 25 / 72 units.
    t.f.Frame();
    for (int frame = 0; frame < 72 * 30; ++frame) {
        // Taken before the frame, since the carrot's lead of ten units is measured from where the
        // object stood before it moved.
        const Vector3 from = t.boat().position();
        t.f.Frame();
        const Vector3 moved = t.boat().position() - from;
        ASSERT_GE((t.follower->nextPosition() - from).Magnitude(), 10.0f) << "frame " << frame;
        ASSERT_NEAR(moved.Magnitude(), 25.0f / 72.0f, 1e-4f);
        // Straight toward the carrot.
        ASSERT_GT(Vector3::Dot(moved.Normalized(), (t.follower->nextPosition() - from).Normalized()), 0.9999f);
    }
}

TEST(BetterWaypointFollower, TheCarrotLoopEndsWhenTheCarrotCannotGetTenUnitsAhead) {
    struct Case {
        const char* name;
        std::vector<Vector3> route;
        float routeSpeed;
        bool zeroFrame;
    };
    const std::vector<Vector3> square = {{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}};
    const std::vector<Vector3> tiny = {{0, 0, 0}, {3, 0, 0}, {3, 0, 3}, {0, 0, 3}};
    // In the first two cases the carrot step 0.8 * dt * speed is 0, so looping until the carrot is
    // ten units ahead would never end. In the third the carrot does move, but no two points of a
    // square of side 3 are further apart than its diagonal, about 4.24.
    for (const Case& c : {Case{"zero frame time", square, 40.0f, true}, Case{"zero speed", square, 0.0f, false},
                          Case{"route within ten units", tiny, 40.0f, false}}) {
        SCOPED_TRACE(c.name);
        FollowerFixture t(c.route);
        t.follower->routeSpeed = c.routeSpeed;
        // A normal frame first, also in the zero-time case, so that the object is on the route
        // before its position is remembered.
        t.f.Frame();
        const Vector3 startPosition = t.boat().position();
        const float startProgress = t.follower->progressDistance();
        if (c.zeroFrame)
            t.f.engine->RunFrame(0.0);
        else
            t.f.Frames(50);
        const float ring = t.follower->distances().back();
        if (c.zeroFrame || c.routeSpeed == 0.0f) {
            EXPECT_EQ(t.follower->progressDistance(), startProgress);
            EXPECT_EQ(t.boat().position(), startPosition);
        } else {
            // The carrot keeps circling; the object holds its place on waypoint 0.
            EXPECT_EQ(t.boat().position(), Vector3(0, 0, 0));
            // The ring is 12 here, so the limit is 2 * 12 + 4 = 28: the search gives up after a
            // bounded way round, and progress does not pile up over the 50 frames.
            EXPECT_LE(t.follower->progressDistance(), 2.0f * ring + 4.0f);
        }
        if (!c.zeroFrame) {
            EXPECT_EQ(t.follower->nextDelta(), Vector3(0, 0, 0));
        }
    }
}

TEST(BetterWaypointFollower, ATinyStepCatchesUpOverFramesInsteadOfStalling) {
    // Starting from rest with a small acceleration: the first frames need thousands of carrot steps.
    FollowerFixture t({{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}}, 72.0f);
    t.follower->routeSpeed = 2.0f;
    t.follower->varyingSpeed = true;
    t.follower->initialSpeed = 0.0f;
    t.follower->waypointSpeedFactors = {1, 1, 1, 1};
    // Even at the target speed of 2 - 0.99 = 1.01 a carrot step is only 0.8 * 1.01 / 72, about
    // 0.011 units, so a lead of ten takes nearly 900 steps; slower speeds need more.
    t.f.RunFor(10.0);
    EXPECT_GT(t.boat().position().x, 1.0f);
    // Read after the move, which has already used up a little of the lead, so the limit is 9 and
    // not 10.
    EXPECT_GE((t.follower->nextPosition() - t.boat().position()).Magnitude(), 9.0f);
}

TEST(BetterWaypointFollower, GizmosShowTheCarrotAndTheForwardAxisWhileRunning) {
    FollowerFixture t({{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}});
    t.f.Frames(3);
    GizmoSink sink;
    t.follower->OnDrawGizmos(sink, false);
    ASSERT_EQ(sink.spheres().size(), 1u);
    EXPECT_EQ(sink.spheres()[0].center, t.circuit->GetRoutePosition(t.follower->progressDistance()));
    EXPECT_EQ(sink.spheres()[0].radius, 1.0f);
    EXPECT_EQ(sink.spheres()[0].color, Color::Green());
    ASSERT_EQ(sink.lines().size(), 1u);
    EXPECT_EQ(sink.lines()[0].from, t.boat().position());
    EXPECT_EQ(sink.lines()[0].to, t.boat().position() + t.boat().forward());
    EXPECT_EQ(sink.lines()[0].color, Color::Yellow());

    t.f.engine->SetPlaying(false);
    // A new sink, so the shapes drawn while playing do not count. Passing true shows that this
    // argument does not bring the drawing back once play has stopped.
    GizmoSink editing;
    t.follower->OnDrawGizmos(editing, true);
    EXPECT_TRUE(editing.spheres().empty());
    EXPECT_TRUE(editing.lines().empty());
}

TEST(BetterWaypointFollower, InitializeMakesTablesOfTheWaypointCountOnlyWhenTheSizeDiffers) {
    FollowerFixture t({{0, 0, 0}, {100, 0, 0}, {100, 0, 100}});
    // A speed unlike any other value here, so an initialSpeed of 33 can only have been copied from
    // routeSpeed.
    t.follower->routeSpeed = 33.0f;
    t.follower->waypointSpeedFactors = {2, 3, 4};
    t.follower->InitializeSpeeds();
    EXPECT_EQ(t.follower->waypointSpeedFactors, (std::vector<float>{2, 3, 4}));
    EXPECT_EQ(t.follower->initialSpeed, 0.0f);
    // One entry for three waypoints: the table is replaced as a whole, and the old 2 is lost
    // rather than kept in front.
    t.follower->waypointSpeedFactors = {2};
    t.follower->InitializeSpeeds();
    EXPECT_EQ(t.follower->waypointSpeedFactors, (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(t.follower->initialSpeed, 33.0f);

    // Back to 0 so that the checks below show whether InitializeInvoke copies routeSpeed by
    // itself.
    t.follower->initialSpeed = 0.0f;
    t.follower->invokeObject = {nullptr, nullptr, t.recorder};
    t.follower->invokeNames = {"x"};
    t.follower->InitializeInvoke();  // only the component table's size is looked at
    EXPECT_EQ(t.follower->invokeNames, (std::vector<std::string>{"x"}));
    EXPECT_EQ(t.follower->initialSpeed, 0.0f);
    // A size of 1 against three waypoints makes all four tables new, which also drops the recorder
    // from slot 0 and "x" from the names.
    t.follower->invokeObject = {t.recorder};
    t.follower->InitializeInvoke();
    EXPECT_EQ(t.follower->invokeWaypointEnabled, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(t.follower->invokeNames, (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(t.follower->invokeDelay, (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(t.follower->invokeObject, (std::vector<Component*>{nullptr, nullptr, nullptr}));
    EXPECT_EQ(t.follower->initialSpeed, 33.0f);
}

TEST(BetterWaypointFollower, SceneGivesInvokeComponentsByObjectNameOrByObjectAndType) {
    test::EngineFixture f(DateTime(2024, 1, 1), 72.0f, &Registry());
    // Ends right after the invokeObject key, so each use appends a value and then the closing
    // brackets of the component, the object and the scene. Script carries two components so that a
    // reference by name alone and one with a type give different results.
    const std::string prefix = R"({"objects": [
        {"name": "A"}, {"name": "B", "position": [10, 0, 0]}, {"name": "C", "position": [10, 0, 10]},
        {"name": "Route", "components": [{"type": "BigWaypointCircuit", "waypointList": {"items": ["A", "B", "C"]}}]},
        {"name": "Script", "components": [{"type": "BigWaypointCircuit"}, {"type": "CallRecorder"}]},
        {"name": "Boat", "components": [{"type": "BetterWaypointFollower", "circuit": "Route",
            "invokeObject": )";
    Scene& scene = f.LoadJson(prefix + R"([null, "Script", {"object": "Script", "component": "CallRecorder"}]}]}]})");
    auto* follower = scene.Find("Boat")->GetComponent<BetterWaypointFollower>();
    GameObject* script = scene.Find("Script");
    ASSERT_EQ(follower->invokeObject.size(), 3u);
    EXPECT_EQ(follower->invokeObject[0], nullptr);
    EXPECT_EQ(follower->invokeObject[1], script->GetComponent<BigWaypointCircuit>());  // its first registered one
    EXPECT_EQ(follower->invokeObject[2], script->GetComponent<CallRecorder>());

    // In turn: an object that does not exist, a component that Script does not have, an entry that
    // is neither null, a string nor an object, and a bare string where a list is needed. Each one
    // must fail the load instead of leaving a null entry.
    for (const char* bad :
         {R"(["Nobody"])", R"([{"object": "Script", "component": "MusicPlayer"}])", R"([3])", R"("Script")"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(f.LoadJson(prefix + bad + "}]}]}"), SceneError);
    }
}

}  // namespace
}  // namespace velmora
