/*
 * Tests the two growing bars of the start-up scene and how they share a back press. The bar tests
 * step game time frame by frame and compare heights with a straight-line growth from 0.1 to 2 that
 * ends at 40 s, or later after a pause. The press tests let a scheduled button press reach a
 * static flag through BackOVR, then watch which bar consumes it. That flag outlives a scene, so it
 * is reset around each press test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/BackOVR.h"
#include "controls/CheckOVRBackButton.h"
#include "controls/ControlsEngine.h"
#include "loading/Frame03.h"
#include "loading/ProgressBar.h"
#include "platform/vr/HeadlessVrRuntime.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

// The two bars of the start-up scene on objects of their own. At 8 frames a second (unless given) frames
// start at whole multiples of 0.125 s, so 10, 20 and 40 s are frame times.
class BarsFixture {
public:
    // With enterAt above zero an earlier scene runs first, so the bars are created when game time
    // has already advanced. Both heights are set to 0.1 before any frame of the new scene, which
    // is the start scale the tests expect.
    explicit BarsFixture(float fps = 8.0f, double enterAt = 0.0) : f(DateTime(2024, 5, 1, 10, 0, 0), fps) {
        if (enterAt > 0.0) {
            f.EmptyScene("Before");
            f.RunFor(enterAt);
        }
        Scene& scene = f.EmptyScene("TestScene");
        progressBar = &scene.CreateObject("Progress Bar").AddComponent<ProgressBar>();
        frame03 = &scene.CreateObject("Frame03").AddComponent<Frame03>();
        progressBar->transform().SetLocalScale({1, 0.1f, 1});
        frame03->transform().SetLocalScale({1, 0.1f, 1});
    }
    // Stops on the first frame at or past the given time. The 1e-9 slack keeps a time that rounds
    // just under the target from costing one frame more.
    void RunUntilTime(double seconds) {
        while (f.engine->time().timeAsDouble() < seconds - 1e-9) f.Frame();
    }
    double now() const { return f.engine->time().timeAsDouble(); }
    Vector3 barScale() const { return progressBar->transform().localScale(); }
    Vector3 frameScale() const { return frame03->transform().localScale(); }

    test::EngineFixture f;
    ProgressBar* progressBar;
    Frame03* frame03;
};

TEST(LoadingAnimation, BothBarsAreHalfwayAtTwentySecondsAndFullAtForty) {
    BarsFixture b;
    b.f.Frame();
    EXPECT_FLOAT_EQ(b.barScale().y, 0.1f);
    b.RunUntilTime(20.0);
    // Halfway: 0.1 + 1.9 * 20 / 40 = 1.05.
    EXPECT_FLOAT_EQ(b.barScale().y, 1.05f);
    EXPECT_FLOAT_EQ(b.frameScale().y, 1.05f);
    EXPECT_EQ(b.barScale().x, 1.0f);
    EXPECT_EQ(b.barScale().z, 1.0f);
    b.RunUntilTime(40.0);
    // Exact equality is possible because a frame falls on 40 s itself.
    EXPECT_EQ(b.barScale(), Vector3(1, 2, 1));
    EXPECT_EQ(b.frameScale(), Vector3(1, 2, 1));
    b.RunUntilTime(50.0);
    EXPECT_EQ(b.barScale(), Vector3(1, 2, 1));
}

TEST(LoadingAnimation, WithoutAFrameAtFortySecondsTheLastFrameBeforeItsScaleStays) {
    // Frames 0.3 s apart: the last one before the end falls near 39.9 s.
    BarsFixture b(1.0f / 0.3f);
    double lastBefore = 0.0;
    float heightThen = 0.0f;
    while (b.now() < 45.0) {
        b.f.Frame();
        // Keeps overwriting until 40 s has passed, so what stays is the last frame before the end,
        // the 133rd step at about 39.9 s, with a height near 1.995.
        if (b.now() <= 40.0) {
            lastBefore = b.now();
            heightThen = b.barScale().y;
        }
    }
    // Guards the premise: a frame at 40 s would make the rest of the test meaningless.
    ASSERT_LT(lastBefore, 40.0 - 0.01);
    EXPECT_GT(heightThen, 1.9f);
    EXPECT_LT(heightThen, 2.0f);
    EXPECT_EQ(b.barScale().y, heightThen);
    EXPECT_EQ(b.frameScale().y, heightThen);
}

TEST(LoadingAnimation, AfterAPauseFromTenToTwelveSecondsTheTwinsDiffer) {
    BarsFixture b;
    b.RunUntilTime(10.0);
    // A quarter of the way: 0.1 + 1.9 * 10 / 40 = 0.575.
    EXPECT_FLOAT_EQ(b.barScale().y, 0.575f);
    b.f.engine->SetPaused(true);
    b.f.engine->PassTime(2.0);
    b.f.engine->SetPaused(false);
    // The 2 s spent paused are added to the end time, 40 + 2.
    EXPECT_EQ(b.progressBar->endTime(), 42.0f);
    EXPECT_EQ(b.frame03->endTime(), 42.0f);
    // Here the twins part: ProgressBar keeps its first start scale, while Frame03 starts again
    // from the height it had reached.
    EXPECT_FLOAT_EQ(b.progressBar->startScale().y, 0.1f);
    EXPECT_FLOAT_EQ(b.frame03->startScale().y, 0.575f);

    // A frame at the resume time itself (12 s): the figures of the pause example.
    b.f.engine->RunFrame(0.0);
    // The fraction is the whole game time over the new end time, 12 / 42, not the time since the
    // resume. Both bars therefore jump at this frame, from 0.575 to 0.643 and 0.982.
    EXPECT_NEAR(b.barScale().y, 0.1f + 1.9f * 12.0f / 42.0f, 1e-6f);
    EXPECT_NEAR(b.barScale().y, 0.643f, 5e-4f);
    EXPECT_NEAR(b.frameScale().y, 0.575f + (2.0f - 0.575f) * 12.0f / 42.0f, 1e-6f);
    EXPECT_NEAR(b.frameScale().y, 0.982f, 5e-4f);

    // Both reach the end scale at 42 s, not before.
    b.RunUntilTime(41.875);
    EXPECT_LT(b.barScale().y, 2.0f);
    EXPECT_LT(b.frameScale().y, 2.0f);
    b.RunUntilTime(42.0);
    EXPECT_FLOAT_EQ(b.barScale().y, 2.0f);
    EXPECT_FLOAT_EQ(b.frameScale().y, 2.0f);
}

// The end time is a point in game time, not a duration since the scene was entered. At 41 s it has
// passed, so ten seconds of frames leave the height at 0.1.
TEST(LoadingAnimation, ASceneEnteredAfterFortySecondsNeverChangesTheScale) {
    BarsFixture b(8.0f, 41.0);
    b.f.Frames(80);
    EXPECT_EQ(b.barScale(), Vector3(1, 0.1f, 1));
    EXPECT_EQ(b.frameScale(), Vector3(1, 0.1f, 1));
}

// Clears the static press state before and after each test. The scene built in a test body is
// already gone when the destructor runs.
class BackPressTest : public testing::Test {
protected:
    BackPressTest() {
        CheckOVRBackButton::ResetForTests();
        ControlsEngine::Unbind();
    }
    ~BackPressTest() override {
        CheckOVRBackButton::ResetForTests();
        ControlsEngine::Unbind();
    }
};

// Counts the log lines each frame added, after all per-frame work.
class LinesPerFrame : public Component {
public:
    explicit LinesPerFrame(const MemoryLogSink& sink) : sink_(sink) {}
    std::vector<std::size_t> added;
    void OnLateUpdate() override {
        // Recounts the whole log each frame and stores the growth since the last one. The
        // comparison is for the full line, so a changed scene name or flag text would count as
        // zero.
        std::size_t total = 0;
        for (const auto& line : sink_.Snapshot()) total += line == Line ? 1 : 0;
        added.push_back(total - seen_);
        seen_ = total;
    }
    static inline const std::string Line =
        " VelmoraDbg CheckOVRBackButton.UIConfirmQuit backButtonFlag=False - TestScene";

private:
    const MemoryLogSink& sink_;
    std::size_t seen_ = 0;
};

TEST_F(BackPressTest, OnePressIsTakenByOneOfTheTwoBarsAndOpensOneDialog) {
    BarsFixture b(72.0f);
    auto& vr = b.f.engine->AddService(std::make_unique<HeadlessVrRuntime>());
    Scene& scene = b.progressBar->scene();
    scene.CreateObject("Back Button").AddComponent<BackOVR>();
    auto& lines = scene.CreateObject("Lines").AddComponent<LinesPerFrame>(*b.f.memory);
    vr.SchedulePress(VrButton::Back, 1.0, 0.0);
    b.f.RunFor(2.0);
    std::size_t total = 0;
    for (std::size_t frameLines : lines.added) {
        // Two lines in one frame would mean that both bars had acted on the same press.
        EXPECT_LE(frameLines, 1u);
        total += frameLines;
    }
    EXPECT_GE(total, 1u);
    EXPECT_EQ(vr.quitConfirmationCount(), 1);
    EXPECT_FALSE(CheckOVRBackButton::backButtonFlagForTests());
}

TEST_F(BackPressTest, PauseAndResumeEachDropAPendingPress) {
    BarsFixture b(72.0f);
    auto& vr = b.f.engine->AddService(std::make_unique<HeadlessVrRuntime>());
    b.progressBar->scene().CreateObject("Back Button").AddComponent<BackOVR>();
    vr.SchedulePress(VrButton::Back, 1.0, 0.5);
    // The poller runs after the bars in a frame, so a held press is pending at the end of every frame.
    while (!CheckOVRBackButton::backButtonFlagForTests() && b.now() < 2.0) b.f.Frame();
    ASSERT_TRUE(CheckOVRBackButton::backButtonFlagForTests());
    // The button is held from 1.0 s to 1.5 s, so pausing right after the first sighting leaves it
    // down. That lets the later check raise the flag again, and the resume has something to drop.
    b.f.engine->SetPaused(true);
    EXPECT_FALSE(CheckOVRBackButton::backButtonFlagForTests());
    CheckOVRBackButton::CheckBackButton();  // still held: seen again while paused
    ASSERT_TRUE(CheckOVRBackButton::backButtonFlagForTests());
    b.f.engine->SetPaused(false);
    EXPECT_FALSE(CheckOVRBackButton::backButtonFlagForTests());
}

}  // namespace
}  // namespace velmora
