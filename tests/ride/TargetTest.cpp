#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "platform/bullet/PhysicsWorld.h"
#include "ride/Target.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

// A Target on a fresh scene, created by one frame; the simulated wall clock starts at 10:00:00. Contacts are
// delivered directly, with the wall clock set between them.
class TargetTest : public testing::Test {
protected:
    TargetTest() {
        Target::ResetForTests();
        Scene& scene = f.EmptyScene();
        target = &scene.CreateObject("Finish").AddComponent<Target>();
        other = &scene.CreateObject("Bike").AddComponent<Target>();
        f.Frame();
    }
    ~TargetTest() override { Target::ResetForTests(); }

    /// A contact at the given wall-clock time of the start day.
    void ContactAt(int hour, int minute, int second, Target* zone = nullptr) {
        f.clock.SetElapsed(DateTime(2024, 5, 1, hour, minute, second) - f.clock.Start());
        (zone ? zone : target)->OnTriggerEnter(*other);
    }

    test::EngineFixture f{DateTime(2024, 5, 1, 10, 0, 0)};
    Target* target = nullptr;
    Target* other = nullptr;
};

TEST_F(TargetTest, AFirstContactEarlyInTheHourCountsOneWithoutStartingTheDebounce) {
    ContactAt(10, 2, 0);
    EXPECT_EQ(target->cntLap, 1);
    EXPECT_EQ(Target::timeOfLastCountForTests(), DateTime::MinValue());
    ContactAt(10, 4, 0);
    EXPECT_EQ(target->cntLap, 2);
}

TEST_F(TargetTest, AFirstContactLaterInTheHourCountsOneAndStartsTheDebounce) {
    ContactAt(10, 17, 0);
    EXPECT_EQ(target->cntLap, 1);
    EXPECT_EQ(Target::timeOfLastCountForTests(), DateTime(2024, 5, 1, 10, 17, 0));
    ContactAt(10, 19, 0);
    EXPECT_EQ(target->cntLap, 1);
}

struct AfterLapCase {
    TimeSpan after;
    bool counts;
};

void PrintTo(const AfterLapCase& c, std::ostream* out) {
    *out << c.after.TotalSeconds() << " s after, " << (c.counts ? "counts" : "ignored");
}

class TargetAfterLapTest : public TargetTest, public testing::WithParamInterface<AfterLapCase> {};

TEST_P(TargetAfterLapTest, CountsOnlyWhenTheMinutesComponentIsAtLeastFour) {
    ContactAt(10, 5, 0);  // counts and starts the debounce
    ASSERT_EQ(target->cntLap, 1);
    f.clock.Advance(GetParam().after);
    target->OnTriggerEnter(*other);
    EXPECT_EQ(target->cntLap, GetParam().counts ? 2 : 1);
    EXPECT_EQ(Target::timeOfLastCountForTests(), GetParam().counts ? f.clock.Now() : DateTime(2024, 5, 1, 10, 5, 0));
}

INSTANTIATE_TEST_SUITE_P(Spans, TargetAfterLapTest,
                         testing::Values(AfterLapCase{TimeSpan(0, 0, 30), false},
                                         AfterLapCase{TimeSpan(0, 3, 59), false}, AfterLapCase{TimeSpan(0, 4, 0), true},
                                         AfterLapCase{TimeSpan(0, 59, 59), true},
                                         AfterLapCase{TimeSpan(1, 2, 0), false},
                                         AfterLapCase{TimeSpan(1, 4, 0), true}));

TEST_F(TargetTest, TwoContactsThirtySecondsApartAfterACountedLapCountOnce) {
    ContactAt(10, 5, 0);
    ContactAt(10, 9, 0);
    ContactAt(10, 9, 30);
    EXPECT_EQ(target->cntLap, 2);
}

TEST_F(TargetTest, ALapCountedByOneTargetRestartsTheDebounceOfAll) {
    ContactAt(10, 5, 0, other);
    ContactAt(10, 7, 0);
    EXPECT_EQ(other->cntLap, 1);
    EXPECT_EQ(target->cntLap, 1);  // the first contact of this zone: set to 1, not counted
    ContactAt(10, 9, 0);
    EXPECT_EQ(target->cntLap, 2);
}

TEST_F(TargetTest, TheCountNeverDecreasesEvenWhenTheClockGoesBack) {
    ContactAt(10, 20, 0);
    ContactAt(10, 30, 0);
    ASSERT_EQ(target->cntLap, 2);
    ContactAt(10, 1, 0);  // a negative span: its minutes component is negative
    EXPECT_EQ(target->cntLap, 2);
}

// The lap zone in a scene with the physics world: a bike collider driven through a trigger box.
TEST(TargetInPhysics, ABikePassingThroughTheTriggerZoneCountsLapsWithTheDebounce) {
    Target::ResetForTests();
    test::EngineFixture f(DateTime(2024, 5, 1, 10, 5, 0));
    f.engine->AddService(std::make_unique<PhysicsWorld>());
    f.LoadJson(R"({"objects": [
        {"name": "Finish", "position": [0, 0, 0], "components": [
            {"type": "BoxCollider", "size": [4, 4, 1], "isTrigger": true}, {"type": "Target"}]},
        {"name": "Bike", "position": [0, 0, -10], "components": [{"type": "BoxCollider", "size": [1, 1, 2]}]}]})");
    f.Frame();
    Target* target = f.scene().Find("Finish")->GetComponent<Target>();
    Transform& bike = f.scene().Find("Bike")->transform();
    auto passThrough = [&] {
        for (float z = -10.0f; z <= 10.0f; z += 0.25f) {
            bike.SetPosition({0.0f, 0.0f, z});
            f.Frame();
        }
    };
    // A pause moves both clocks on without frames.
    auto pause = [&](double seconds) {
        f.engine->SetPaused(true);
        f.engine->PassTime(seconds);
        f.engine->SetPaused(false);
    };

    passThrough();  // 10:05: counts and starts the debounce
    EXPECT_EQ(target->cntLap, 1);
    pause(240.0);
    passThrough();  // just past 10:09
    EXPECT_EQ(target->cntLap, 2);
    pause(30.0);
    passThrough();  // half a minute later: ignored
    EXPECT_EQ(target->cntLap, 2);
    Target::ResetForTests();
}

}  // namespace
}  // namespace velmora
