/*
 * Drives a simulated VR runtime inside an engine fixture and checks what its button queries, input
 * subsystem and quit dialog answer. Presses are scheduled by start time and hold length; the
 * engine then runs for a stretch of simulated time while probe components sample the runtime in
 * their update handlers. The assertions afterwards count the samples and compare their times, at
 * 72 frames a second. A probe sees just the frames that run after it was added, so it has to be in
 * the scene before the run it is to observe.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/vr/HeadlessVrRuntime.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

// What the button queries answered in one frame's update handler.
struct ButtonSample {
    double time;
    bool held;
    bool down;
    bool up;
};

// Records the answers for one button every frame; optionally asks for extra refreshes first.
class ButtonProbe : public Component {
public:
    VrButton button = VrButton::Back;
    bool refreshTwice = false;
    std::vector<ButtonSample> samples;

    void OnUpdate() override {
        // The service is looked up by its interface, although the fixture registers the headless
        // class.
        auto* runtime = engine().GetService<VrRuntime>();
        // Extra refreshes come before the sample, so an edge that a second refresh in the same
        // frame wiped out would be missing from the records.
        if (refreshTwice) {
            runtime->Update();
            runtime->FixedUpdate();
        }
        samples.push_back(
            {engine().time().timeAsDouble(), runtime->Get(button), runtime->GetDown(button), runtime->GetUp(button)});
    }
};

class HeadlessVrRuntimeTest : public testing::Test {
protected:
    // The engine takes ownership of the runtime and vr refers to it there. Members are initialised
    // in the order of their declaration, so f has to stay declared before vr.
    HeadlessVrRuntimeTest() : vr(f.engine->AddService(std::make_unique<HeadlessVrRuntime>())) {}

    ButtonProbe& AddProbe(VrButton button) {
        // The first probe creates the scene and later ones share it, so probes added together
        // sample the same frames.
        if (!scene) scene = &f.EmptyScene();
        auto& probe = scene->CreateObject("Probe").AddComponent<ButtonProbe>();
        probe.button = button;
        return probe;
    }

    // Counts the samples in which the chosen flag is set; the flag is passed as a pointer to
    // member, such as &ButtonSample::down.
    static int Count(const std::vector<ButtonSample>& samples, bool ButtonSample::*what) {
        int count = 0;
        for (const auto& sample : samples) count += sample.*what ? 1 : 0;
        return count;
    }
    // Time of the first sample with the chosen flag set, or -1 if there is none, a value no frame
    // time of these runs can have.
    static double FirstTime(const std::vector<ButtonSample>& samples, bool ButtonSample::*what) {
        for (const auto& sample : samples)
            if (sample.*what) return sample.time;
        return -1.0;
    }

    test::EngineFixture f;
    HeadlessVrRuntime& vr;
    Scene* scene = nullptr;
};

TEST_F(HeadlessVrRuntimeTest, AHoldOfZeroIsDownForExactlyOneFrame) {
    auto& probe = AddProbe(VrButton::Back);
    vr.SchedulePress(VrButton::Back, 0.5, 0.0);
    f.RunFor(1.0);
    EXPECT_EQ(Count(probe.samples, &ButtonSample::held), 1);
    EXPECT_EQ(Count(probe.samples, &ButtonSample::down), 1);
    EXPECT_EQ(Count(probe.samples, &ButtonSample::up), 1);
    const double downAt = FirstTime(probe.samples, &ButtonSample::down);
    // The press shows in the first frame at or after its time, hence a window one frame wide. The
    // small allowance covers rounding in the added-up frame times.
    EXPECT_GE(downAt, 0.5 - 1e-6);
    EXPECT_LT(downAt, 0.5 + 1.0 / 72.0);
    // Even a hold of zero gets its release one frame later, never in the frame of the press.
    EXPECT_NEAR(FirstTime(probe.samples, &ButtonSample::up) - downAt, 1.0 / 72.0, 1e-6);
}

TEST_F(HeadlessVrRuntimeTest, AHeldPressIsDownOnceHeldThroughoutAndUpOnce) {
    auto& probe = AddProbe(VrButton::RawRightIndexTrigger);
    vr.SchedulePress(VrButton::RawRightIndexTrigger, 1.0, 0.5);
    f.RunFor(2.0);
    EXPECT_EQ(Count(probe.samples, &ButtonSample::down), 1);
    EXPECT_EQ(Count(probe.samples, &ButtonSample::up), 1);
    // Held in the frames from 1.0 up to, not including, 1.5: 36 frames at 72 a second.
    EXPECT_EQ(Count(probe.samples, &ButtonSample::held), 36);
    EXPECT_NEAR(FirstTime(probe.samples, &ButtonSample::up), 1.5, 1.0 / 72.0);
    // Down and up must not fall in the same frame, or a handler could see both ends of a press at
    // once.
    for (const auto& sample : probe.samples) EXPECT_FALSE(sample.down && sample.up);
}

TEST_F(HeadlessVrRuntimeTest, APressOrReleaseAcrossAPauseIsNoEdgeAfterTheResume) {
    auto& probe = AddProbe(VrButton::Back);
    // Held from 1.0 to 1.1, with a pause of 3 s at 1.05: let go while paused.
    vr.SchedulePress(VrButton::Back, 1.0, 0.1);
    f.RunFor(1.05);
    // Makes sure that the press is under way when the pause begins; otherwise the missing release
    // below would prove nothing.
    ASSERT_TRUE(probe.samples.back().held);
    f.engine->SetPaused(true);
    // Scheduled times run on during a pause, so the release due at 1.1 passes while no frame
    // samples it.
    f.engine->PassTime(3.0);
    f.engine->SetPaused(false);
    f.RunFor(0.5);
    EXPECT_EQ(Count(probe.samples, &ButtonSample::down), 1);
    EXPECT_EQ(Count(probe.samples, &ButtonSample::up), 0) << "the release fell in the pause";

    // Pressed while paused and still held after it: held, but no went-down.
    auto& trigger = AddProbe(VrButton::RawRightIndexTrigger);
    // The press starts 0.01 s into the pause of 1 s and lasts 2 s, so it is still held through the
    // 0.2 s that run after the resume.
    vr.SchedulePress(VrButton::RawRightIndexTrigger, f.engine->time().timeAsDouble() + 0.01, 2.0);
    f.engine->SetPaused(true);
    f.engine->PassTime(1.0);
    f.engine->SetPaused(false);
    f.RunFor(0.2);
    // This probe was added after the first pause, so its samples cover the last run alone.
    EXPECT_GT(Count(trigger.samples, &ButtonSample::held), 0);
    EXPECT_EQ(Count(trigger.samples, &ButtonSample::down), 0);
}

// Every frame: whether the runtime says all controls are at rest, and whether any button answers anything.
class RestProbe : public Component {
public:
    std::vector<std::pair<bool, bool>> frames;  // at rest, any answer
    void OnUpdate() override {
        auto* runtime = engine().GetService<VrRuntime>();
        bool any = false;
        for (VrButton button :
             {VrButton::Back, VrButton::RawBack, VrButton::RawRightIndexTrigger, VrButton::GearUp, VrButton::GearDown})
            any = any || runtime->Get(button) || runtime->GetDown(button) || runtime->GetUp(button);
        // Both answers are taken in the same update, so they describe the same state of the
        // runtime.
        frames.emplace_back(runtime->AllControlsAtRest(), any);
    }
};

// "At rest" is exactly the frames in which no button answers anything: overlapping presses, a press of one
// frame, the frame after a release, and a release and a press across pauses.
TEST_F(HeadlessVrRuntimeTest, AllControlsAreAtRestExactlyWhenNoButtonAnswers) {
    if (!scene) scene = &f.EmptyScene();
    auto& probe = scene->CreateObject("Rest").AddComponent<RestProbe>();
    vr.SchedulePress(VrButton::Back, 0.2, 0.0);
    // These two holds overlap: 0.5 to 0.8 and 0.6 to 1.1. Letting go of the first must not count
    // as rest while the second is still held.
    vr.SchedulePress(VrButton::GearUp, 0.5, 0.3);
    vr.SchedulePress(VrButton::RawRightIndexTrigger, 0.6, 0.5);
    // Held from 1.5 to 1.7, so the pause at 1.55 swallows the release.
    vr.SchedulePress(VrButton::GearDown, 1.5, 0.2);
    f.RunFor(1.55);
    f.engine->SetPaused(true);
    f.engine->PassTime(1.0);
    f.engine->SetPaused(false);
    // Pressed within the coming pause of 0.1 s and let go about 0.2 s after the resume, so a hold
    // without a press edge has to count as busy too.
    vr.SchedulePress(VrButton::Back, f.engine->time().timeAsDouble() + 0.01, 0.3);
    f.engine->SetPaused(true);
    f.engine->PassTime(0.1);
    f.engine->SetPaused(false);
    f.RunFor(1.0);
    int busy = 0;
    for (std::size_t k = 0; k < probe.frames.size(); ++k) {
        // Checks both directions: rest with a button answering is wrong, and so is no rest with
        // all of them silent.
        EXPECT_EQ(probe.frames[k].first, !probe.frames[k].second) << "frame " << k;
        busy += probe.frames[k].second ? 1 : 0;
    }
    // The bounds keep the comparison from passing on one kind of frame alone. The overlapping
    // holds from 0.5 to 1.1 by themselves give about 43 busy frames, and there must be frames at
    // rest as well.
    EXPECT_GT(busy, 40);
    EXPECT_LT(busy, static_cast<int>(probe.frames.size()));
}

TEST_F(HeadlessVrRuntimeTest, TheBackButtonAnswersBothAsMappedAndRawButNotAsTheTrigger) {
    auto& mapped = AddProbe(VrButton::Back);
    auto& raw = AddProbe(VrButton::RawBack);
    auto& trigger = AddProbe(VrButton::RawRightIndexTrigger);
    // Scheduled under the raw name, the press has to reach the mapped name as well, with equally
    // many held frames.
    vr.SchedulePress(VrButton::RawBack, 0.2, 0.1);
    f.RunFor(0.5);
    EXPECT_EQ(Count(mapped.samples, &ButtonSample::down), 1);
    EXPECT_EQ(Count(raw.samples, &ButtonSample::down), 1);
    EXPECT_EQ(Count(mapped.samples, &ButtonSample::held), Count(raw.samples, &ButtonSample::held));
    EXPECT_EQ(Count(trigger.samples, &ButtonSample::held), 0);
    EXPECT_EQ(Count(trigger.samples, &ButtonSample::up), 0);
}

TEST_F(HeadlessVrRuntimeTest, GearUpAndGearDownAreControlsOfTheirOwn) {
    auto& back = AddProbe(VrButton::Back);
    auto& up = AddProbe(VrButton::GearUp);
    auto& down = AddProbe(VrButton::GearDown);
    vr.SchedulePress(VrButton::GearUp, 0.2, 0.0);
    vr.SchedulePress(VrButton::GearDown, 0.4, 0.0);
    f.RunFor(0.6);
    EXPECT_EQ(Count(up.samples, &ButtonSample::down), 1);
    EXPECT_EQ(Count(down.samples, &ButtonSample::down), 1);
    // Each gear control answers its own press, and in the order scheduled.
    EXPECT_LT(FirstTime(up.samples, &ButtonSample::down), FirstTime(down.samples, &ButtonSample::down));
    EXPECT_EQ(Count(back.samples, &ButtonSample::held), 0);
}

TEST_F(HeadlessVrRuntimeTest, ExtraRefreshesWithinAFrameKeepTheFramesAnswers) {
    auto& probe = AddProbe(VrButton::Back);
    probe.refreshTwice = true;
    vr.SchedulePress(VrButton::Back, 0.3, 0.0);
    f.RunFor(0.6);
    // Still one press and one release, although the probe refreshed the runtime again before
    // reading it.
    EXPECT_EQ(Count(probe.samples, &ButtonSample::down), 1);
    EXPECT_EQ(Count(probe.samples, &ButtonSample::up), 1);
    // Both counters have moved, so refreshes of both kinds did take place.
    EXPECT_GT(vr.frameRefreshCount(), 0);
    EXPECT_GT(vr.physicsRefreshCount(), 0);
}

TEST_F(HeadlessVrRuntimeTest, PressesAtTheStartAndPressesGivenInTheSettings) {
    // A second engine is used because the presses are handed over when the runtime is constructed,
    // and the one in f already exists.
    test::EngineFixture other;
    HeadlessVrSettings settings;
    settings.presses = {{VrButton::Back, 0.0, 0.0}, {VrButton::RawRightIndexTrigger, 0.1, 0.0}};
    other.engine->AddService(std::make_unique<HeadlessVrRuntime>(settings));
    Scene& otherScene = other.EmptyScene();
    auto& back = otherScene.CreateObject("Back").AddComponent<ButtonProbe>();
    auto& trigger = otherScene.CreateObject("Trigger").AddComponent<ButtonProbe>();
    trigger.button = VrButton::RawRightIndexTrigger;
    other.RunFor(0.3);
    // front() on an empty vector is undefined, so the test has to stop here if no frame was
    // sampled.
    ASSERT_FALSE(back.samples.empty());
    // A press at time 0 must show as an edge in the very first frame, with no earlier frame to
    // compare against.
    EXPECT_TRUE(back.samples.front().down);
    EXPECT_EQ(Count(trigger.samples, &ButtonSample::down), 1);
}

TEST_F(HeadlessVrRuntimeTest, WithoutAHeadsetNoButtonAnswersAndThereAreNoInputSubsystems) {
    vr.SetHeadsetPresent(false);
    auto& probe = AddProbe(VrButton::Back);
    // The press is accepted without a headset, but none of its three answers may appear, and the
    // controls count as at rest.
    vr.SchedulePress(VrButton::Back, 0.1, 0.2);
    f.RunFor(0.5);
    EXPECT_FALSE(vr.isHeadsetPresent());
    EXPECT_EQ(Count(probe.samples, &ButtonSample::held) + Count(probe.samples, &ButtonSample::down) +
                  Count(probe.samples, &ButtonSample::up),
              0);
    EXPECT_TRUE(vr.AllControlsAtRest());
    EXPECT_TRUE(vr.inputSubsystems().empty());
}

TEST_F(HeadlessVrRuntimeTest, InputSubsystemRecordsItsRequestsInOrder) {
    auto subsystems = vr.inputSubsystems();
    // The element is used right after this, so the size has to be checked with an assertion that
    // stops the test.
    ASSERT_EQ(subsystems.size(), 1u);
    EXPECT_TRUE(subsystems[0]->RequestDeviceTrackingOrigin());
    EXPECT_TRUE(subsystems[0]->RequestRecenter());
    EXPECT_TRUE(subsystems[0]->RequestRecenter());
    // The requests made through the list show up in the object that inputSubsystem returns, so
    // both lead to the same subsystem.
    EXPECT_EQ(vr.inputSubsystem().deviceTrackingOriginRequests(), 1);
    EXPECT_EQ(vr.inputSubsystem().recenterRequests(), 2);
    EXPECT_EQ(vr.inputSubsystem().requests(),
              (std::vector<std::string>{"DeviceTrackingOrigin", "Recenter", "Recenter"}));
}

TEST_F(HeadlessVrRuntimeTest, TheQuitDialogIsRecordedAndLoggedAndDoesNotQuitUnlessConfirmed) {
    f.EmptyScene();
    f.RunFor(1.0);
    vr.ShowQuitConfirmation();
    EXPECT_EQ(vr.quitConfirmationCount(), 1);
    // The time noted is the engine's time at the call, here about 1 s into the run.
    EXPECT_NEAR(vr.quitConfirmationTimes().at(0), f.engine->time().timeAsDouble(), 1e-9);
    EXPECT_EQ(f.memory->Lines().back(), "quit confirmation shown");
    EXPECT_FALSE(f.engine->quitRequested());
}

TEST_F(HeadlessVrRuntimeTest, AConfirmedQuitEndsTheEngineCleanly) {
    // The answer is set before the dialog is shown, as the quit is requested within
    // ShowQuitConfirmation itself.
    vr.SetConfirmQuit(true);
    f.EmptyScene();
    f.Frame();
    vr.ShowQuitConfirmation();
    EXPECT_TRUE(f.engine->quitRequested());
    // A confirmed quit is a normal end, so the exit code is 0 and the reason names the dialog.
    EXPECT_EQ(f.engine->exitCode(), 0);
    EXPECT_EQ(f.engine->quitReason(), "quit confirmed");
    EXPECT_TRUE(f.LogContains("quit confirmation shown"));
}

TEST_F(HeadlessVrRuntimeTest, RefusesPressesAtNegativeOrNonFiniteTimes) {
    EXPECT_THROW(vr.SchedulePress(VrButton::Back, -0.1, 0.0), std::invalid_argument);
    EXPECT_THROW(vr.SchedulePress(VrButton::Back, 1.0, -1.0), std::invalid_argument);
    // NaN is neither negative nor infinite, so it needs a check for finite values; a test for
    // values below zero would accept it.
    EXPECT_THROW(vr.SchedulePress(VrButton::Back, std::nan(""), 0.0), std::invalid_argument);
    EXPECT_THROW(vr.SchedulePress(VrButton::Back, 1.0, INFINITY), std::invalid_argument);
}

}  // namespace
}  // namespace velmora
