#include <gtest/gtest.h>

#include <ostream>

#include "ControlsTestSupport.h"

namespace velmora {
namespace {

using test::ConfirmQuitLine;

constexpr double Frame = 1.0 / 72.0;

// A start-up-like scene: the Back-button poller first, then the scene's caller(s).
class BackButtonTest : public testing::Test, protected test::ControlsFixture {
protected:
    BackButtonTest() {
        scene = &f.EmptyScene("TestScene");
        scene->CreateObject("BackOVR").AddComponent<BackOVR>();
    }
    test::QuitCaller& AddCaller(const std::string& label = "TestScene") {
        auto& caller = scene->CreateObject("Caller").AddComponent<test::QuitCaller>();
        caller.label = label;
        return caller;
    }
    test::LinesPerFrame& AddLineCounter() {
        return scene->CreateObject("Lines").AddComponent<test::LinesPerFrame>(*f.memory);
    }
    Scene* scene = nullptr;
};

TEST_F(BackButtonTest, NoDialogInTheFirstSevenTenthsOfASecondThenOne) {
    AddCaller("main_sceneWrkDemo");
    vr.SchedulePress(VrButton::Back, 0.5, 0.0);
    vr.SchedulePress(VrButton::Back, 0.8, 0.0);
    f.RunFor(0.7);
    EXPECT_GE(CountLines(ConfirmQuitLine("main_sceneWrkDemo")), 1);
    EXPECT_EQ(vr.quitConfirmationCount(), 0);

    f.RunFor(0.5);
    ASSERT_EQ(vr.quitConfirmationCount(), 1);
    EXPECT_GE(vr.quitConfirmationTimes()[0], 0.8 - 1e-6);
    EXPECT_LT(vr.quitConfirmationTimes()[0], 0.8 + 2 * Frame);
    // Every line the caller wrote is the consumed-flag line: the value is the one after clearing.
    EXPECT_EQ(static_cast<std::size_t>(CountLines(ConfirmQuitLine("main_sceneWrkDemo"))),
              LinesStartingWith(" VelmoraDbg CheckOVRBackButton.UIConfirmQuit").size());
}

struct GapCase {
    double gap;
    int dialogs;
};

void PrintTo(const GapCase& c, std::ostream* out) { *out << "gap " << c.gap << " s, " << c.dialogs << " dialogs"; }

class BackButtonGapTest : public BackButtonTest, public testing::WithParamInterface<GapCase> {};

TEST_P(BackButtonGapTest, ASecondPressOpensADialogOnlyMoreThanSevenTenthsLater) {
    AddCaller();
    vr.SchedulePress(VrButton::Back, 1.0, 0.0);
    vr.SchedulePress(VrButton::Back, 1.0 + GetParam().gap, 0.0);
    const int linesBefore = CountLines(ConfirmQuitLine("TestScene"));
    f.RunFor(1.0 + GetParam().gap - Frame / 2);
    const int linesAfterFirst = CountLines(ConfirmQuitLine("TestScene"));
    f.RunFor(1.0);
    EXPECT_EQ(vr.quitConfirmationCount(), GetParam().dialogs);
    EXPECT_NEAR(vr.quitConfirmationTimes().at(0), 1.0, 2 * Frame);
    // The second press is logged either way.
    EXPECT_GT(linesAfterFirst, linesBefore);
    EXPECT_GT(CountLines(ConfirmQuitLine("TestScene")), linesAfterFirst);
}

INSTANTIATE_TEST_SUITE_P(Gaps, BackButtonGapTest, testing::Values(GapCase{0.6, 1}, GapCase{0.8, 2}));

TEST_F(BackButtonTest, AHeldButtonLogsEveryFrameAndOpensADialogEachTimeSevenTenthsHavePassed) {
    AddCaller();
    auto& lines = AddLineCounter();
    vr.SchedulePress(VrButton::Back, 1.0, 2.0);
    f.RunFor(4.0);

    int heldFrames = 0;
    for (const auto& frame : lines.frames) {
        if (frame.time > 1.0 + Frame / 2 && frame.time < 3.0 - Frame / 2) {
            ++heldFrames;
            EXPECT_LE(frame.added, 2u) << "at " << frame.time;  // the line, and at times the dialog's line
        }
    }
    EXPECT_GT(heldFrames, 140);
    // Lines of the caller: one per frame while held (plus the frames of release).
    const int callerLines = CountLines(ConfirmQuitLine("TestScene"));
    EXPECT_GE(callerLines, heldFrames);
    EXPECT_LE(callerLines, heldFrames + 4);

    // Dialogs at 1.0, then at the first frame more than 0.7 s after the last one: 1.71 and 2.42.
    const auto& times = vr.quitConfirmationTimes();
    ASSERT_EQ(times.size(), 3u);
    for (std::size_t k = 1; k < times.size(); ++k) {
        EXPECT_GT(times[k] - times[k - 1], 0.7);
        EXPECT_LE(times[k] - times[k - 1], 0.7 + Frame + 1e-6);
    }
}

TEST_F(BackButtonTest, EachHeldFrameGivesExactlyOneLine) {
    AddCaller();
    auto& lines = AddLineCounter();
    vr.SchedulePress(VrButton::RawBack, 1.0, 0.5);
    f.RunFor(2.0);
    for (const auto& frame : lines.frames) {
        if (frame.time > 1.0 + 1.5 * Frame && frame.time < 1.5 - Frame / 2) {
            // The dialog's own line comes at the first frame only.
            EXPECT_EQ(frame.added, 1u) << "at " << frame.time;
        }
    }
}

struct PauseCase {
    bool pause;
    int lines;
    int dialogs;
};

void PrintTo(const PauseCase& c, std::ostream* out) { *out << (c.pause ? "with pause" : "without pause"); }

class BackButtonPauseTest : public BackButtonTest, public testing::WithParamInterface<PauseCase> {};

TEST_P(BackButtonPauseTest, APressSeenJustBeforeAPauseIsDropped) {
    auto& caller = AddCaller();
    caller.confirming = false;  // the press is seen, but not yet consumed, when the pause comes
    vr.SchedulePress(VrButton::Back, 1.0, 0.0);
    f.RunFor(1.1);
    ASSERT_TRUE(CheckOVRBackButton::backButtonFlagForTests());
    if (GetParam().pause) {
        f.engine->SetPaused(true);
        f.engine->PassTime(5.0);
        f.engine->SetPaused(false);
    }
    caller.confirming = true;
    f.RunFor(1.0);
    EXPECT_EQ(CountLines(ConfirmQuitLine("TestScene")), GetParam().lines);
    EXPECT_EQ(vr.quitConfirmationCount(), GetParam().dialogs);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutPause, BackButtonPauseTest,
                         testing::Values(PauseCase{true, 0, 0}, PauseCase{false, 1, 1}));

TEST_F(BackButtonTest, DroppingTheFlagLeavesTheLastDialogTime) {
    AddCaller();
    vr.SchedulePress(VrButton::Back, 1.0, 0.0);
    f.RunFor(1.2);
    ASSERT_EQ(vr.quitConfirmationCount(), 1);
    const float lastDialog = CheckOVRBackButton::pauseTimeForTests();
    f.engine->SetPaused(true);
    f.engine->SetPaused(false);
    EXPECT_EQ(CheckOVRBackButton::pauseTimeForTests(), lastDialog);
    // A press 0.4 s after the dialog is still inside the 0.7 s.
    vr.SchedulePress(VrButton::Back, f.engine->time().timeAsDouble() + 0.2, 0.0);
    f.RunFor(0.3);
    EXPECT_EQ(vr.quitConfirmationCount(), 1);
}

TEST_F(BackButtonTest, TwoCallersAFrameNeverLogOnePressTwice) {
    // One flag, two calls in a row: only the first finds it.
    f.Frame();
    vr.SchedulePress(VrButton::Back, f.engine->time().timeAsDouble() + Frame, 0.0);
    f.Frame();
    ASSERT_TRUE(vr.Get(VrButton::Back));
    CheckOVRBackButton::DropBackButtonFlag();
    CheckOVRBackButton::CheckBackButton();
    CheckOVRBackButton::UIConfirmQuit("TestScene");
    CheckOVRBackButton::UIConfirmQuit("TestScene");
    EXPECT_EQ(CountLines(ConfirmQuitLine("TestScene")), 1);
}

TEST_F(BackButtonTest, TwoCallersGiveTheSameLinesAsOne) {
    // The same press with one caller, then (state reset) with two: the second caller never finds the flag.
    int linesWithOne = 0;
    {
        test::ControlsFixture one;
        Scene& s = one.f.EmptyScene("TestScene");
        s.CreateObject("BackOVR").AddComponent<BackOVR>();
        s.CreateObject("Animation").AddComponent<test::QuitCaller>();
        one.vr.SchedulePress(VrButton::Back, 1.0, 0.0);
        one.f.RunFor(2.0);
        linesWithOne = one.CountLines(ConfirmQuitLine("TestScene"));
    }
    ResetStatics();
    f.Frame();  // this fixture's scene: BackOVR already there
    CheckOVRBackButton::Bind(*f.engine);
    auto& first = AddCaller();
    auto& second = AddCaller();
    (void)first;
    (void)second;
    auto& lines = AddLineCounter();
    vr.SchedulePress(VrButton::Back, 1.0, 0.0);
    f.RunFor(2.0);
    EXPECT_GE(linesWithOne, 1);
    EXPECT_EQ(CountLines(ConfirmQuitLine("TestScene")), linesWithOne);
    for (const auto& frame : lines.frames) EXPECT_LE(frame.added, 2u);  // one caller line, maybe the dialog's
    EXPECT_EQ(vr.quitConfirmationCount(), 1);
}

TEST_F(BackButtonTest, TheTriggerIsNotTheBackButton) {
    AddCaller();
    vr.SchedulePress(VrButton::RawRightIndexTrigger, 1.0, 0.5);
    f.RunFor(2.0);
    EXPECT_EQ(CountLines(ConfirmQuitLine("TestScene")), 0);
    EXPECT_EQ(vr.quitConfirmationCount(), 0);
}

TEST(BackButtonWithoutPoller, ASceneWithoutBackOVRNeverOpensTheDialog) {
    test::ControlsFixture c;
    Scene& s = c.f.EmptyScene("TestScene");
    s.CreateObject("Caller").AddComponent<test::QuitCaller>();
    c.vr.SchedulePress(VrButton::Back, 1.0, 0.5);
    c.f.RunFor(2.0);
    EXPECT_EQ(c.vr.quitConfirmationCount(), 0);
    EXPECT_EQ(c.CountLines(ConfirmQuitLine("TestScene")), 0);
}

// Counts the fixed steps the engine runs.
class FixedStepCounter : public Component {
public:
    int steps = 0;
    void OnFixedUpdate() override { ++steps; }
};

TEST_F(BackButtonTest, BackOVRRefreshesInputAtEveryPhase) {
    auto& counter = scene->CreateObject("Counter").AddComponent<FixedStepCounter>();
    f.Frames(50);
    // Per frame: one per-frame refresh (every frame) and a physics-step refresh after all per-frame work; one
    // more physics-step refresh at each fixed step.
    EXPECT_EQ(vr.frameRefreshCount(), 50);
    EXPECT_EQ(vr.physicsRefreshCount(), 50 + counter.steps);
    EXPECT_GT(counter.steps, 0);
}

}  // namespace
}  // namespace velmora
