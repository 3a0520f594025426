/*
 * Checks how the ride manager turns the sky time into a water look and its state into six text
 * panels. Each scene test builds a small ride from JSON, runs a frame to start it, then sets
 * manager fields and calls the water or panel method directly. A panel pass paints only when the
 * timer text has changed, so tests that call it repeatedly move the timer on first; the water is
 * updated on every pass. The last test covers the slot names and time bounds without a scene.
 */
#include <gtest/gtest.h>

#include <vector>

#include "RideTestScene.h"
#include "bicycle/BicyclePowerSim.h"
#include "controls/CheckOVRBackButton.h"
#include "platform/mpv/RadioPlayer.h"
#include "platform/render/Cubemap.h"
#include "ride/GameManager.h"
#include "ride/Target.h"

namespace velmora {
namespace {

using nlohmann::json;
using test::EngineFixture;
using test::RideScene;
using test::RideSceneJson;
using test::SkyAt256ths;

class RideSceneTest : public ::testing::Test {
protected:
    // These values are static and outlive a test, so they are cleared before a scene is loaded;
    // otherwise laps or a pause from an earlier test could carry over.
    void SetUp() override {
        CheckOVRBackButton::ResetForTests();
        Target::ResetForTests();
        GameManager::pauseTime = DateTime::MinValue();
    }

    /// Loads and starts the scene (one frame).
    RideScene Start(const json& fields = json::object(), const json& extra = json::array()) {
        // RideScene holds only a reference to the scene, so the returned copy is valid as long as
        // the fixture keeps that scene loaded.
        RideScene ride{f.LoadJson(RideSceneJson(fields, extra))};
        f.Frame();
        return ride;
    }

    // A material without a cubemap gives an empty name, so a comparison fails cleanly and no null
    // pointer is read.
    static std::string CubeName(const Material& material) {
        auto cube = material.GetCubemap("_Cube");
        return cube ? cube->name : "";
    }

    EngineFixture f;
};

struct WaterCase {
    float skyTime;
    TimeName slot;
};

TEST_F(RideSceneTest, WaterTakesTheSlotOfTheTimeOfDay) {
    RideScene ride = Start({{"startTime", 12}});
    const auto colors = GameManager::WaterHorizonColors();
    // The whole part of a sky time is the day and the fraction the time of day, so .75 is 18:00.
    // Near 43881 a float moves in steps of 1/256 day, or 5 min 37.5 s, which is why the cases are
    // given in 256ths.
    const WaterCase cases[] = {
        {43881.75f, TimeName::Mat_01_18_30},        // 18:00 exactly is evening, not day
        {43882.0f, TimeName::Mat_07_00_30},         // midnight
        {SkyAt256ths(85), TimeName::Mat_14_07_30},  // 07:58:07.5, what an 08:00 start holds
        {SkyAt256ths(86), TimeName::Mat_00_12_00},  // 08:03:45
        {SkyAt256ths(255), TimeName::Mat_06_23_30}, {SkyAt256ths(224), TimeName::Mat_04_21_30},  // 21:00 exactly
        {SkyAt256ths(32), TimeName::Mat_10_03_30},                                               // 03:00 exactly
    };
    for (const WaterCase& c : cases) {
        SCOPED_TRACE(std::string(ToString(c.slot)));
        // Clearing the slot forces a write in each case, since a call that finds its slot already
        // set leaves the material alone.
        ride.manager().nameOfTime = TimeName::None;
        ride.manager().loadMaterial4Water(c.skyTime);
        // The enum value is also the index into the colours and the number in the cubemap name:
        // Mat_07_00_30 is 7 and goes with "water/cube_07".
        const auto slot = static_cast<std::size_t>(c.slot);
        EXPECT_EQ(ride.manager().nameOfTime, c.slot);
        EXPECT_EQ(ride.water().GetColor("_HorizonColor"), colors[slot]);
        char expected[32];
        std::snprintf(expected, sizeof expected, "water/cube_%02zu", slot);
        EXPECT_EQ(CubeName(ride.water()), expected);
    }
    EXPECT_EQ(colors[0], Color(22 / 255.0f, 58 / 255.0f, 94 / 255.0f));
    EXPECT_EQ(colors[7], Color(0.0f, 1 / 255.0f, 4 / 255.0f));
}

TEST_F(RideSceneTest, TwoCallsInOneSlotWriteTheMaterialOnce) {
    RideScene ride = Start({{"startTime", 12}});
    ride.manager().loadMaterial4Water(SkyAt256ths(200));  // 18:45
    const auto writes = ride.water().writeCount();
    ride.manager().loadMaterial4Water(SkyAt256ths(202));  // 18:56:15, same slot
    EXPECT_EQ(ride.water().writeCount(), writes);
    // The time of day is updated even when the material is not. Both numbers are whole 256ths, so
    // the subtraction is exact and can be compared for equality.
    EXPECT_EQ(ride.manager().TimeOfDay, SkyAt256ths(202) - 43881.0f);
    ride.manager().loadMaterial4Water(SkyAt256ths(203));  // 19:01:52.5, the next slot
    EXPECT_GT(ride.water().writeCount(), writes);
    EXPECT_EQ(ride.manager().nameOfTime, TimeName::Mat_02_19_30);
}

// 08:00 is 85.33 of 256 parts of the day. Stored as a float with the date it rounds to 85 parts,
// 07:58:07.5, which is still before the 08:00 bound.
TEST_F(RideSceneTest, AnEightOClockStartShowsTheSevenOClockWater) {
    RideScene ride = Start({{"startTime", 8}});
    EXPECT_EQ(ride.manager().nameOfTime, TimeName::Mat_14_07_30);
    EXPECT_EQ(CubeName(ride.water()), "water/cube_14");
}

// The stored slot equals the one a 12:00 start selects. If the start trusted it and skipped the
// write, the water would have neither cubemap nor horizon colour.
TEST_F(RideSceneTest, TheStartAppliesItsSlotEvenIfTheSceneStoredIt) {
    RideScene ride = Start({{"startTime", 12}, {"nameOfTime", "Mat_00_12_00"}});
    EXPECT_EQ(ride.manager().nameOfTime, TimeName::Mat_00_12_00);
    EXPECT_EQ(CubeName(ride.water()), "water/cube_00");
    EXPECT_TRUE(ride.water().GetColor("_HorizonColor").has_value());
}

TEST_F(RideSceneTest, TimerTextShowsTheHoursComponent) {
    RideScene ride = Start();
    // 25 hours is one day and one hour; the panel shows only the hours component, so the day drops
    // out and 01 remains.
    ride.manager().timeBegin = f.engine->Now() - TimeSpan(25, 0, 5);
    f.Frame();
    ride.manager().PaintPanelsPass();
    EXPECT_EQ(ride.panel("Timer").text, "Timer 01:00:05");
}

struct SpeedCase {
    float fps;
    float speed2;
    const char* text;
};

TEST_F(RideSceneTest, SpeedPanelCarriesTheRoundedFrameRateAndTheSpeedRoundedHalfToEven) {
    RideScene ride = Start();
    auto& bike = *ride.scene.Find("Bike")->GetComponent<BicyclePowerSim>();
    // Halves go to the even neighbour: 24.5 gives 24, 25.5 gives 26 and -2.5 gives -2. The frame
    // rate is padded to two places, so 7 gets a leading space while 120 takes three.
    const SpeedCase cases[] = {{59.5f, 24.5f, "60fpsV24"},
                               {7.0f, 25.5f, " 7fpsV26"},
                               {120.0f, -2.5f, "120fpsV-2"},
                               {72.0f, 3.5f, "72fpsV4"},
                               {9.0f, 0.0f, " 9fpsV0"}};
    int second = 1;
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(c.text);
        ride.manager().fps = c.fps;
        bike.speed2 = c.speed2;
        ride.manager().timeTimer = TimeSpan(0, 0, second++);  // a new timer text, so the pass paints
        ride.manager().PaintPanelsPass();
        EXPECT_EQ(ride.panel("Speed").text, c.text);
    }
}

TEST_F(RideSceneTest, LapPanelShowsThreeDigits) {
    RideScene ride = Start();
    auto& lap = *ride.scene.Find("LapZone")->GetComponent<Target>();
    // Three digits is a minimum width: 1 is padded to 001, while 1234 is shown whole.
    for (auto [count, text] : {std::pair{1, "Lap 001"}, {12, "Lap 012"}, {1234, "Lap 1234"}}) {
        lap.cntLap = count;
        ride.manager().timeTimer = ride.manager().timeTimer + TimeSpan(0, 0, 1);
        ride.manager().PaintPanelsPass();
        EXPECT_EQ(ride.panel("Lap").text, text);
    }
}

TEST_F(RideSceneTest, InfoPanelFirstMatchWinsAndKeepsItsTextWithoutOne) {
    json radio = {{"name", "Radio"},
                  {"components", {{{"type", "RadioPlayer"}, {"stationName", "Velmora FM"}, {"streamUrl", ""}}}}};
    RideScene ride = Start({{"radioPlayer", "Radio"}}, json::array({radio}));
    GameManager& m = ride.manager();
    // Moves the timer on one second before each pass; with an unchanged timer text the pass would
    // paint nothing and return the old text.
    auto pass = [&] {
        m.timeTimer = m.timeTimer + TimeSpan(0, 0, 1);
        m.PaintPanelsPass();
        return ride.panel("Info").text;
    };
    // Creation set djIsPlaying; the scene has no music player, so the record name is empty.
    EXPECT_TRUE(m.djIsPlaying);
    // All three flags are now set. They are tried in the order radio, DJ, mute, and the steps
    // below clear them one by one to show each in turn.
    m.radioIsPlaying = true;
    m.muteIsPlaying = true;
    EXPECT_EQ(pass(), "Velmora FM");
    m.radioIsPlaying = false;
    EXPECT_EQ(pass(), "               :  :");
    m.djIsPlaying = false;
    EXPECT_EQ(pass(), "               : Mute :");
    // With no flag left nothing replaces the text, so the mute line stays although mute is off.
    m.muteIsPlaying = false;
    EXPECT_EQ(pass(), "               : Mute :");
}

TEST_F(RideSceneTest, InfoPanelStaysEmptyWhenNoFlagWasEverSet) {
    RideScene ride = Start();
    // Creation sets this flag, so it is cleared before the first painting pass, which comes when
    // the timer reaches one second.
    ride.manager().djIsPlaying = false;
    f.RunFor(1.5);
    EXPECT_EQ(ride.panel("Info").text, "");
    EXPECT_EQ(ride.panel("Info").writeCount(), 1u);
}

TEST_F(RideSceneTest, AnglePanelIndents24HourTexts) {
    // 7.5 hours is exactly 80/256 of a day, so the clock reads 7:30 with no rounding loss.
    RideScene ride = Start({{"startTime", 7.5}});
    ride.manager().culture = &Culture::EnglishUnitedStates();
    ride.manager().timeTimer = TimeSpan(0, 0, 1);
    ride.manager().PaintPanelsPass();
    EXPECT_EQ(ride.panel("Angle").text, "7:30 AM");
    ride.manager().culture = &Culture::Russian();
    ride.manager().timeTimer = TimeSpan(0, 0, 2);
    ride.manager().PaintPanelsPass();
    EXPECT_EQ(ride.panel("Angle").text, "   7:30");
    // The indent belongs to the panel text only; the manager's own string stays without it.
    EXPECT_EQ(ride.manager().strSunAngle, "7:30");
}

TEST_F(RideSceneTest, TwoPassesInOneRideSecondPaintOnceButBothUpdateTheWater) {
    RideScene ride = Start({{"startTime", 12}});
    // The timer is set once and left alone, so the second pass finds the same text and skips the
    // painting.
    ride.manager().timeTimer = TimeSpan(0, 0, 3);
    ride.manager().PaintPanelsPass();
    const auto timerWrites = ride.panel("Timer").writeCount();
    const auto clockWrites = ride.panel("Clock").writeCount();
    // The sky moves into the evening between the passes; the second pass paints nothing but moves the water.
    ride.sky().SetTime(SkyAt256ths(200));  // 18:45
    ride.manager().PaintPanelsPass();
    EXPECT_EQ(ride.panel("Timer").writeCount(), timerWrites);
    EXPECT_EQ(ride.panel("Clock").writeCount(), clockWrites);
    EXPECT_EQ(ride.manager().nameOfTime, TimeName::Mat_01_18_30);
}

TEST_F(RideSceneTest, PanelsWithOtherTagsAndLaterPanelsAreLeftAlone) {
    json other = {{"name", "Sign"}, {"tag", "Untagged"}, {"components", {{{"type", "TextMesh3D"}, {"text", "Hi"}}}}};
    RideScene ride = Start(json::object(), json::array({other}));
    auto& late = ride.scene.CreateObject("Late").AddComponent<TextMesh3D>();
    // The tag matches, but this panel is added after the starting frame and so is not among those
    // the manager paints.
    late.gameObject().SetTag("Timer");
    f.RunFor(1.5);
    EXPECT_EQ(ride.scene.Find("Sign")->GetComponent<TextMesh3D>()->text, "Hi");
    EXPECT_EQ(late.text, "");
    EXPECT_EQ(ride.panel("Timer").text, "Timer 00:00:01");
}

TEST_F(RideSceneTest, ObserverSeesEveryPaintingPassWithItsSixTextsSkyTimeAndSlot) {
    // Loaded without Start(), so that the observer is in place before any frame runs and no pass
    // can be missed.
    RideScene ride{f.LoadJson(RideSceneJson({{"startTime", 7.5}}))};
    std::vector<GameManager::PanelPass> passes;
    ride.manager().SetPanelObserver([&](const GameManager::PanelPass& pass) { passes.push_back(pass); });
    // Passes fall at 1, 2 and 3 s; the extra 0.05 s makes sure the third is reached.
    f.RunFor(3.05);
    ASSERT_EQ(passes.size(), 3u);
    const GameManager::PanelPass& first = passes.front();
    const char* tags[] = {"Timer", "Clock", "Speed", "Lap", "Info", "Angle"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(first.panels[i].first, tags[i]);
        // The last pass must match what the panels still show, since nothing has painted after it.
        EXPECT_EQ(passes.back().panels[i].second, ride.panel(tags[i]).text) << tags[i];
    }
    EXPECT_EQ(first.panels[0].second, "Timer 00:00:01");
    EXPECT_EQ(first.panels[5].second, "   7:30");
    EXPECT_EQ(first.skyTime, SkyAt256ths(80));
    EXPECT_EQ(ToString(first.waterSlot), "Mat_14_07_30");
    EXPECT_EQ(passes.back().rideTimer.Seconds(), 3);
}

TEST(TimeNameTest, NamesAndSlotBounds) {
    EXPECT_EQ(ToString(TimeName::Mat_07_00_30), "Mat_07_00_30");
    EXPECT_EQ(ToString(TimeName::None), "None");
    EXPECT_EQ(ToString(static_cast<TimeName>(16)), "");
    EXPECT_EQ(TimeNameFromString("Mat_13_06_30"), TimeName::Mat_13_06_30);
    // Names are matched with case, and an unknown one gives an empty optional, not None.
    EXPECT_FALSE(TimeNameFromString("mat_13_06_30").has_value());
    // Bounds are h / 24 in single precision: 19 / 24 is 0.7916666865.
    EXPECT_EQ(WaterSlotFor(19.0f / 24.0f), TimeName::Mat_02_19_30);
    // The largest float below the bound still belongs to the earlier slot, so a slot includes its
    // lower bound and excludes its upper one.
    EXPECT_EQ(WaterSlotFor(std::nextafter(19.0f / 24.0f, 0.0f)), TimeName::Mat_01_18_30);
    EXPECT_EQ(WaterSlotFor(0.9999999f), TimeName::Mat_06_23_30);
    // Valid times run from 0 up to but not including 1; a full day or a negative time has no slot.
    EXPECT_EQ(WaterSlotFor(1.0f), TimeName::None);
    EXPECT_EQ(WaterSlotFor(-0.01f), TimeName::None);
}

}  // namespace
}  // namespace velmora
