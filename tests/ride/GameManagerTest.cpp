/*
 * Tests the ride manager through whole scenes: the sky's time of day, ride timer, clock panel,
 * frame rate, riding direction and cubemaps. A test builds a scene from JSON fields, runs frames
 * on a simulated clock, and reads the manager's fields, the sky or the panel texts. The sky holds
 * time in steps of 1/256 of a day, 5.625 minutes, so expected values are given in such parts
 * through SkyAt256ths. Static state outlives an engine, so it is reset before each ride, also
 * inside loops that make their own engine.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "RideTestScene.h"
#include "controls/CheckOVRBackButton.h"
#include "platform/engine/SceneLoader.h"
#include "ride/GameManager.h"
#include "ride/SkyTime.h"
#include "ride/Target.h"
#include "route/BigWaypointCircuit.h"

namespace velmora {
namespace {

using nlohmann::json;
using test::EngineFixture;
using test::RideScene;
using test::RideSceneJson;
using test::SkyAt256ths;

// Has to run before a scene is loaded, since the manager and the circuit take up these static
// values during the load and the first frames.
void ResetProcessState() {
    CheckOVRBackButton::ResetForTests();
    Target::ResetForTests();
    GameManager::pauseTime = DateTime::MinValue();
    GameManager::direction = false;
}

class GameManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProcessState(); }

    RideScene Load(const json& fields = json::object()) { return RideScene{f.LoadJson(RideSceneJson(fields))}; }

    /// A pause of `seconds`: game time and the wall clock go on while no frames run.
    void Pause(double seconds) {
        // The order matters: the time passes between the two calls, so it counts as paused. Engine
        // time and wall clock are moved by the same amount, because the frame rate follows the one
        // and the clock the other.
        f.engine->SetPaused(true);
        f.engine->PassTime(seconds);
        f.clock.Advance(TimeSpan(static_cast<int64_t>(seconds * TimeSpan::TicksPerSecond)));
        f.engine->SetPaused(false);
    }

    EngineFixture f;
};

TEST_F(GameManagerTest, FirstFrameReadsTimerZeroAndAdvancesTheSkyOnce) {
    RideScene ride = Load({{"startTime", 12}, {"DeltaMinutes", 30}, {"DeltaSeconds", 60}});
    f.Frame();
    EXPECT_EQ(ride.manager().timeTimer, TimeSpan::Zero());
    // Noon plus 30 minutes rounded to the 1/256-day grid: 28.125 minutes, 5/256 of a day.
    EXPECT_EQ(ride.sky().GetTime(), SkyAt256ths(128 + 5));
    // At 0.9 s the timer still reads second 0, which is a multiple of the interval; the sky must
    // not advance again on the later frames of that second.
    f.RunFor(0.9);
    EXPECT_EQ(ride.sky().GetTime(), SkyAt256ths(128 + 5));
}

// The seconds are those within a minute, 0 to 59, and the test expects the same list in both of
// the minutes it runs.
struct AdvanceCase {
    float deltaSeconds;
    std::vector<int> secondsInEachMinute;
};

class SkyAdvanceIntervalTest : public GameManagerTest, public ::testing::WithParamInterface<AdvanceCase> {};

TEST_P(SkyAdvanceIntervalTest, FiresAtTimerSecondsThatAreMultiplesOfTheInterval) {
    const AdvanceCase& c = GetParam();
    RideScene ride = Load({{"startTime", 0}, {"DeltaMinutes", 30}, {"DeltaSeconds", c.deltaSeconds}});
    std::vector<int> firedAt;
    // No time of day is negative, so the first reading always differs and the advance at second 0
    // is recorded.
    float last = -1.0f;
    f.Frame();
    while (ride.manager().timeTimer.TotalSeconds() < 120.0) {
        // An advance is seen as a change of the sky's time. Each one adds 5/256 of a day here, so
        // two neighbouring values never match and no advance is missed.
        if (ride.sky().GetTime() != last) {
            firedAt.push_back(ride.manager().timeTimer.Seconds());
            last = ride.sky().GetTime();
        }
        f.Frame();
    }
    // The count starts anew with each minute: with an interval of 7 the sky advances at 56 and
    // then at 0, four seconds later. 7.9 is cut to 7, and both 60 and 90 leave only second 0.
    std::vector<int> expected = c.secondsInEachMinute;
    expected.insert(expected.end(), c.secondsInEachMinute.begin(), c.secondsInEachMinute.end());
    EXPECT_EQ(firedAt, expected);
}

std::vector<int> EverySecond() {
    std::vector<int> all;
    for (int s = 0; s < 60; ++s) all.push_back(s);
    return all;
}

INSTANTIATE_TEST_SUITE_P(Intervals, SkyAdvanceIntervalTest,
                         ::testing::Values(AdvanceCase{7.0f, {0, 7, 14, 21, 28, 35, 42, 49, 56}},
                                           AdvanceCase{7.9f, {0, 7, 14, 21, 28, 35, 42, 49, 56}},
                                           AdvanceCase{60.0f, {0}}, AdvanceCase{90.0f, {0}},
                                           AdvanceCase{1.0f, EverySecond()}));

struct StepCase {
    float deltaMinutes;
    int partsOf256;  // what one advance adds to the time of day
};

class SkyAdvanceStepTest : public GameManagerTest, public ::testing::WithParamInterface<StepCase> {};

// The step is the interval divided by 5.625 and rounded: 2 minutes give 0.36, so the sky stands
// still; 5 give 0.89, so 1 part; 10 give 1.78, so 2; 30 give 5.33, so 5.
TEST_P(SkyAdvanceStepTest, MovesByTheNearestMultipleOf5Point625Minutes) {
    RideScene ride = Load({{"startTime", 12}, {"DeltaMinutes", GetParam().deltaMinutes}, {"DeltaSeconds", 60}});
    f.Frame();
    EXPECT_EQ(ride.sky().GetTime(), SkyAt256ths(128 + GetParam().partsOf256));
    // 60.5 s pass second 0 of the next minute, so exactly one more advance has been made.
    f.RunFor(60.5);
    EXPECT_EQ(ride.sky().GetTime(), SkyAt256ths(128 + 2 * GetParam().partsOf256));
}

INSTANTIATE_TEST_SUITE_P(Steps, SkyAdvanceStepTest,
                         ::testing::Values(StepCase{2.0f, 0}, StepCase{5.0f, 1}, StepCase{10.0f, 2},
                                           StepCase{30.0f, 5}));

// Follows one start time through its stages: the minutes rounded down to 5, the sky's nearest part
// of 256, and the panel text read back from the sky. For 0.0833333 hours, just under 5 minutes,
// the first rounding gives 0 and the sky gets 0, although the unrounded time would lie nearest to
// part 1.
struct StartCase {
    float startHours;
    float minutesAtStart;
    int skyPartsOf256;
    const char* angleEnglish;
    const char* angleRussian;
};

class StartTimeTest : public GameManagerTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartTimeTest, SkyHoldsTheNearest256thAndTheAnglePanelShowsItRoundedDownTo5) {
    const StartCase& c = GetParam();
    for (bool english : {true, false}) {
        SCOPED_TRACE(english ? "en-US" : "Russian");
        ResetProcessState();
        EngineFixture g;
        // With DeltaMinutes at 0 the advance at second 0 adds nothing, so the sky still shows the
        // start time.
        RideScene ride{g.LoadJson(RideSceneJson({{"startTime", c.startHours}, {"DeltaMinutes", 0}}))};
        if (english) ride.manager().boolCond = false;  // no culture switch
        g.Frame();
        // Read before the panels are painted: the panel pass puts the minutes read back from the
        // sky into this field, so 480 would later be 475.
        EXPECT_EQ(ride.manager().timeMinutes, c.minutesAtStart);
        EXPECT_EQ(ride.sky().GetTime(), SkyAt256ths(c.skyPartsOf256));
        g.RunFor(1.0);
        EXPECT_EQ(ride.panel("Angle").text, english ? c.angleEnglish : c.angleRussian);
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, StartTimeTest,
                         ::testing::Values(StartCase{7.5f, 450.0f, 80, "7:30 AM", "   7:30"},
                                           StartCase{24.0f, 0.0f, 0, "12:00 AM", "   0:00"},
                                           // 08:00 is held as 07:58:07.5 and shown as 7:55.
                                           StartCase{8.0f, 480.0f, 85, "7:55 AM", "   7:55"},
                                           StartCase{0.0833333f, 0.0f, 0, "12:00 AM", "   0:00"},
                                           // The sky keeps the absolute value: -6 hours is 06:00, not 18:00.
                                           StartCase{-6.0f, 360.0f, 64, "6:00 AM", "   6:00"}));

// Part 255 is 1434.375 minutes and gives 1430; part 85 is 478.125 and gives 475. A third of a day
// is not exact in a float but must still give 480, not 475.
TEST(SkyTimeTest, RoundsTheTimeOfDayDownTo5MinutesInTheStatedPrecision) {
    EXPECT_EQ(SkyTime::MinutesRoundedDownTo5(1439.0f / 1440.0f), 1435.0f);
    EXPECT_EQ(SkyTime::MinutesRoundedDownTo5(SkyAt256ths(255)), 1430.0f);  // 23:54:22.5
    EXPECT_EQ(SkyTime::MinutesRoundedDownTo5(8.0f / 24.0f), 480.0f);
    EXPECT_EQ(SkyTime::MinutesRoundedDownTo5(SkyAt256ths(85)), 475.0f);  // 07:58:07.5
    EXPECT_EQ(SkyTime::MinutesRoundedDownTo5(SkyAt256ths(1)), 5.0f);     // 00:05:37.5
    // A float of this size has steps of 1/256, the same as the sky's grid, so the fraction .75 is
    // held exactly and can be compared with ==.
    EXPECT_EQ(SkyTime::FractionOfDay(43881.75f), 0.75f);
    EXPECT_EQ(SkyTime::FractionOfDay(43882.0f), 0.0f);
}

TEST_F(GameManagerTest, RandomStartOfMinute1439Shows2350) {
    // The first generator the manager makes (with backDirection set, the start-time draw) gets this seed.
    std::uint32_t seed = 0;
    // Tries seeds until the first draw from 0 to 1439 is 1439, the last minute of the day. The
    // loop draws with the same generator and range as the manager; if the manager drew
    // differently, the seed would no longer give this start.
    for (;; ++seed) {
        std::mt19937 generator(seed);
        if (std::uniform_int_distribution<int>(0, 1439)(generator) == 1439) break;
    }
    f.engine->SetRandomSeed(seed);
    RideScene ride = Load({{"RandomStartTime", true}, {"DeltaMinutes", 0}});
    ride.manager().boolCond = false;
    f.Frame();
    // 1439 is rounded down to 1435; 1435 / 5.625 is 255.1, so the sky holds part 255, or 1434.375
    // minutes. Rounding that down again gives 1430, which is 23:50: two roundings lose nine
    // minutes.
    EXPECT_EQ(ride.manager().timeMinutes, 1435.0f);
    EXPECT_EQ(ride.sky().GetTime(), SkyAt256ths(255));
    f.RunFor(1.0);
    EXPECT_EQ(ride.panel("Angle").text, "11:50 PM");
    EXPECT_EQ(ride.manager().timeMinutes, 1430.0f);
}

TEST_F(GameManagerTest, APauseDoesNotCountOnTheRideTimerButTheClockShowsRealTime) {
    RideScene ride = Load();
    f.RunFor(30.0);
    f.engine->SetPaused(true);
    // Pause() is not used here, because the timer has to be read between the pause and the resume.
    const TimeSpan atPause = ride.manager().timeTimer;
    f.engine->PassTime(600.0);
    f.clock.Advance(TimeSpan(0, 10, 0));
    f.engine->SetPaused(false);
    EXPECT_EQ(ride.manager().timeTimer, atPause);
    EXPECT_EQ(ride.manager().deltaTimer, TimeSpan(0, 10, 0));
    f.Frame();
    // The first frame after the resume may add only its own duration, not the 600 s that passed
    // before it.
    EXPECT_LT((ride.manager().timeTimer - atPause).TotalSeconds(), 0.05);
    f.RunFor(1.5);
    // 30 s before the pause and about 1.5 s after it make 31 on the timer, while the clock has
    // moved on by the ten minutes as well.
    EXPECT_EQ(ride.panel("Timer").text, "Timer 00:00:31");
    EXPECT_EQ(ride.panel("Clock").text, "Clock 10:10");
}

TEST_F(GameManagerTest, AResumeWithoutAPauseLeavesTheTimerAlone) {
    RideScene ride = Load();
    f.RunFor(5.0);
    const DateTime begin = ride.manager().timeBegin;
    f.engine->SetPaused(false);
    // No frame runs after the resume, so the timer alone could hide a shifted start that would
    // show only at the next update; the start time is therefore compared too.
    EXPECT_EQ(ride.manager().timeBegin, begin);
    EXPECT_NEAR(ride.manager().timeTimer.TotalSeconds(), 5.0, 0.05);
}

TEST(GameManagerCultureTest, SwitchesTheClockTo24HoursOneSecondAfterTheStart) {
    ResetProcessState();
    EngineFixture f(DateTime(2024, 5, 1, 21, 5, 0));
    RideScene ride{f.LoadJson(RideSceneJson())};
    f.RunFor(0.5);
    EXPECT_EQ(ride.manager().culture->Name(), "en-US");
    // Paints the panels by hand, so the 12-hour text can be read before the culture changes at one
    // second.
    ride.manager().PaintPanelsPass();
    EXPECT_EQ(ride.panel("Clock").text, "Clock 9:05 PM");
    f.RunFor(0.6);
    EXPECT_EQ(ride.manager().culture->Name(), "ru-RU");
    EXPECT_EQ(ride.manager().cultStr, "Ru-ru");
    EXPECT_FALSE(ride.manager().boolCond);
    EXPECT_EQ(ride.panel("Clock").text, "Clock 21:05");
}

TEST(GameManagerFrameRateTest, AWindowClosingAfter1Point3SecondsCarries0Point3) {
    ResetProcessState();
    // This rate makes each frame last 1.3 s, longer than the one-second window, so each frame
    // after the first closes one.
    EngineFixture f(DateTime(2024, 5, 1, 10, 0, 0), 1.0f / 1.3f);
    RideScene ride{f.LoadJson(RideSceneJson())};
    f.Frame();  // t = 0: the window opens
    EXPECT_EQ(ride.manager().fps, 0.0f);
    f.Frame();  // t = 1.3: two frames in a nominal second
    EXPECT_NEAR(ride.manager().leftover, 0.3f, 1e-4f);
    // The opening frame counts too, so two frames are reported. The count is not divided by the
    // real 1.3 s, which would give 1.5.
    EXPECT_EQ(ride.manager().fps, 2.0f);
    f.Frame();  // t = 2.6: 0.3 + 1.3 closes again and carries 0.6
    EXPECT_NEAR(ride.manager().leftover, 0.6f, 1e-4f);
    EXPECT_EQ(ride.manager().fps, 1.0f);
}

TEST_F(GameManagerTest, AfterALongPauseEveryFrameClosesAWindowUntilTheCarryIsUsedUp) {
    RideScene ride = Load();
    f.RunFor(3.0);
    EXPECT_NEAR(ride.manager().fps, 72.0f, 1.0f);
    Pause(10.0);
    f.Frame();
    EXPECT_GT(ride.manager().leftover, 9.0f);
    // Each frame closes a window of one nominal second, reporting 1 frame a second, and uses up about a second.
    int closingFrames = 0;
    // With 9.5 s carried, one frame leaves 9.5 + 0.014 - 1 = 8.514. A net loss of 0.986 s a frame
    // brings a carry of 9 to 10 s down to 1 in 9 or 10 frames.
    while (ride.manager().leftover > 1.0f) {
        const float previous = ride.manager().leftover;
        f.Frame();
        ++closingFrames;
        EXPECT_EQ(ride.manager().fps, 1.0f);
        EXPECT_NEAR(ride.manager().leftover, previous + 1.0f / 72.0f - 1.0f, 1e-4f);
    }
    EXPECT_GE(closingFrames, 9);  // about nine seconds of the pause were carried
    EXPECT_LE(closingFrames, 10);
    // Then the windows run at the frame rate again.
    f.RunFor(2.0);
    EXPECT_NEAR(ride.manager().fps, 72.0f, 1.0f);
}

TEST_F(GameManagerTest, BackDirectionAlwaysRidesInReverseWithTheBikeTurned) {
    RideScene ride = Load({{"backDirection", true}});
    f.Frame();
    EXPECT_FALSE(GameManager::direction);
    EXPECT_FALSE(ride.scene.Find("Route")->GetComponent<BigWaypointCircuit>()->direction);
    EXPECT_NEAR(ride.scene.Find("Bike")->transform().localEulerAngles().y, 180.0f, 1e-3f);
}

// Rides the same scene with 200 different seeds and counts the reverse ones. The seeds are fixed,
// so the count does not vary from run to run; the limits, above 50 and below 110, leave wide room
// around the expected 80.
TEST(GameManagerDirectionTest, AboutFourRidesInTenRunInReverse) {
    int reverse = 0;
    constexpr int Rides = 200;
    for (int ride = 0; ride < Rides; ++ride) {
        ResetProcessState();
        EngineFixture f;
        f.engine->SetRandomSeed(static_cast<std::uint32_t>(ride * 7919));
        RideScene scene{f.LoadJson(RideSceneJson({{"backDirection", false}}))};
        f.Frame();
        const bool forward = GameManager::direction;
        // The circuit is created after the manager, so it sees the flag written for this ride.
        EXPECT_EQ(scene.scene.Find("Route")->GetComponent<BigWaypointCircuit>()->direction, forward);
        const float yaw = scene.scene.Find("Bike")->transform().localEulerAngles().y;
        // The bike has to face the way the circuit runs, so a reverse ride turns it by half a
        // circle.
        EXPECT_NEAR(yaw, forward ? 0.0f : 180.0f, 1e-3f);
        if (!forward) ++reverse;
    }
    EXPECT_GT(reverse, Rides * 25 / 100);
    EXPECT_LT(reverse, Rides * 55 / 100);
}

// One field with a value that the scene loader must reject, and the part of the message that gives
// the reason.
struct RefusedCase {
    const char* field;
    json value;
    const char* messagePart;
};

TEST(GameManagerSceneTest, RefusesValuesThatWouldDivideByZeroOrMissACubemap) {
    json fourteen = test::WaterCubemapNames();
    fourteen.erase(fourteen.end() - 1);
    json unknown = test::WaterCubemapNames();
    unknown[3] = "water/no_such_cube";
    // 0.5 is above zero but is refused as well, since cutting the interval to whole seconds would
    // make it 0. The list with one odd path is refused for its length; the unknown name sits in a
    // list of full length, so the name itself is reported.
    const RefusedCase cases[] = {
        {"DeltaSeconds", 0.5, "at least 1"},
        {"DeltaSeconds", 0, "at least 1"},
        {"timeBetweenUpdates", 0, "above 0"},
        {"timeBetweenUpdates", -1, "above 0"},
        {"cubeMaps", fourteen, "at least 15"},
        {"cubeMaps", unknown, "water/no_such_cube"},
        {"cubeMaps", json::array({"../scenes/x"}), "at least 15"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
        EngineFixture f;
        try {
            f.LoadJson(RideSceneJson({{c.field, c.value}}));
            // Reached only when the load did not throw; without it an accepted scene would pass
            // unnoticed.
            ADD_FAILURE() << "scene accepted";
        } catch (const SceneError& error) {
            // The message must name the field, the object and the reason, so that whoever wrote
            // the scene can find the value.
            const std::string message = error.what();
            EXPECT_NE(message.find(c.field), std::string::npos) << message;
            EXPECT_NE(message.find("Manager"), std::string::npos) << message;
            EXPECT_NE(message.find(c.messagePart), std::string::npos) << message;
        }
    }
}

TEST_F(GameManagerTest, AcceptsTheSmallestValidIntervals) {
    // An update interval of 0.001 s is shorter than a frame of 1/72 s, and one second is the
    // shortest sky interval allowed.
    RideScene ride = Load({{"DeltaSeconds", 1}, {"timeBetweenUpdates", 0.001}});
    f.RunFor(2.0);
    EXPECT_EQ(ride.manager().cubeMapResources().size(), 15u);
    EXPECT_GT(ride.manager().fps, 0.0f);
}

TEST_F(GameManagerTest, AnIntervalBeyondTheIntRangeAdvancesOnceAMinuteWithoutAWarning) {
    // 1e10 does not fit into a 32-bit int, whose largest value is 2147483647. It has to act like
    // any interval over 59 s, with only second 0 as a multiple.
    RideScene ride = Load({{"startTime", 12}, {"DeltaMinutes", 30}, {"DeltaSeconds", 1e10}});
    f.RunFor(61.0);
    EXPECT_FALSE(f.LogContains("below 1"));
    // Second 0 of minutes 0 and 1: two advances of 5/256 of a day.
    EXPECT_EQ(ride.sky().GetTime(), SkyAt256ths(128 + 10));
}

// The start takes the cubemaps the scene's value loaded, and loads them anew when the list changed since.
TEST_F(GameManagerTest, TheStartResolvesTheCubemapsOfTheListAsItIsThen) {
    RideScene kept = Load();
    f.Frame();
    const auto& names = kept.manager().cubeMaps;
    ASSERT_EQ(kept.manager().cubeMapResources().size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_NE(kept.manager().cubeMapResources()[i], nullptr) << i;
        // The order counts as well as the names: each resource belongs to the name at the same
        // index.
        EXPECT_EQ(kept.manager().cubeMapResources()[i]->name, names[i]) << i;
    }

    EngineFixture g;
    RideScene changed{g.LoadJson(RideSceneJson())};
    std::vector<std::string> other = changed.manager().cubeMaps;
    std::swap(other[0], other[1]);
    other[3] = "nonexistent";
    // The list is changed after the load and before the first frame, so the load's check of the
    // names has already passed and only the start sees the new list.
    changed.manager().cubeMaps = other;
    g.Frame();
    const auto& resources = changed.manager().cubeMapResources();
    ASSERT_EQ(resources.size(), other.size());
    // Unlike at the load, an unknown name is not refused here: it is logged and leaves a null at
    // its index, and the other cubemaps keep their places. Code that reads the list must expect
    // such a null.
    EXPECT_EQ(resources[3], nullptr);
    EXPECT_TRUE(g.LogContains("no cubemap named \"nonexistent\""));
    ASSERT_NE(resources[0], nullptr);
    EXPECT_EQ(resources[0]->name, other[0]);
    EXPECT_EQ(resources[1]->name, other[1]);
}

}  // namespace
}  // namespace velmora
