/*
 * Drives TriggerOVR with scheduled button presses and checks what a short press leads to: the quit
 * dialog, counted by the VR runtime and logged with its time, or a retreat that loads a scene. A
 * press goes through OnShortPress if it is set, and the hook's answer decides whether the dialog
 * follows. Scene names gather on a static stack, so the tests depend on the fixture resetting it
 * and on a frame being run for a trigger to record its scene.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "ControlsTestSupport.h"
#include "platform/time/Culture.h"

namespace velmora {
namespace {

constexpr const char* ShowingPrefix = "[PlatformUI-ConfirmQuit] Showing @ ";

class TriggerTest : public testing::Test, protected test::ControlsFixture {
protected:
    // The handler is set before any frame runs, because the component chooses its OnShortPress
    // hook from it when it starts.
    TriggerOVR& AddTrigger(Scene& scene, TriggerOVR::eHandler handler = TriggerOVR::eHandler::ShowConfirmQuit) {
        auto& trigger = scene.CreateObject("Trigger").AddComponent<TriggerOVR>();
        trigger.shortPressHandler = handler;
        return trigger;
    }
};

TEST_F(TriggerTest, TheDefaultHandlerOpensTheDialogAtOnceWithoutTheRateLimit) {
    Scene& scene = f.EmptyScene("TestScene");
    scene.CreateObject("BackOVR").AddComponent<BackOVR>();
    AddTrigger(scene);
    // Both presses come within 0.7 s of the start and of each other.
    vr.SchedulePress(VrButton::RawRightIndexTrigger, 0.2, 0.0);
    vr.SchedulePress(VrButton::RawRightIndexTrigger, 0.5, 0.1);
    f.RunFor(1.0);

    const auto& times = vr.quitConfirmationTimes();
    ASSERT_EQ(times.size(), 2u);
    // The dialog must open within 1/72 s of the press, which leaves no room for a delay.
    EXPECT_NEAR(times[0], 0.2, 1.0 / 72.0);
    EXPECT_NEAR(times[1], 0.5, 1.0 / 72.0);
    const auto lines = LinesStartingWith(ShowingPrefix);
    ASSERT_EQ(lines.size(), 2u);
    for (std::size_t k = 0; k < lines.size(); ++k)
        EXPECT_EQ(lines[k], ShowingPrefix + Culture::Current().FormatFloat(static_cast<float>(times[k])));
    // The trigger does not go through the Back-button flag.
    EXPECT_FALSE(f.LogContains("CheckOVRBackButton.UIConfirmQuit"));
    EXPECT_EQ(TriggerOVR::sceneStackForTests(), (std::vector<std::string>{"TestScene"}));
}

TEST_F(TriggerTest, TheBackButtonIsNotAShortPress) {
    Scene& scene = f.EmptyScene("TestScene");
    AddTrigger(scene);
    vr.SchedulePress(VrButton::Back, 0.2, 0.0);
    f.RunFor(1.0);
    EXPECT_EQ(vr.quitConfirmationCount(), 0);
}

TEST_F(TriggerTest, WithoutAHeadsetItDisablesItselfAndRecordsNothing) {
    vr.SetHeadsetPresent(false);
    Scene& scene = f.EmptyScene("TestScene");
    auto& trigger = AddTrigger(scene, TriggerOVR::eHandler::RetreatOneLevel);
    vr.SchedulePress(VrButton::RawRightIndexTrigger, 0.2, 0.0);
    f.RunFor(0.5);
    EXPECT_FALSE(trigger.enabled());
    EXPECT_TRUE(TriggerOVR::sceneStackForTests().empty());
    EXPECT_EQ(vr.quitConfirmationCount(), 0);
    // The retreat hook is set up before the headset test.
    EXPECT_TRUE(static_cast<bool>(trigger.OnShortPress));
}

TEST_F(TriggerTest, RetreatWithOneSceneOnTheStackFallsBackToTheDialog) {
    Scene& scene = f.EmptyScene("TestScene");
    auto& trigger = AddTrigger(scene, TriggerOVR::eHandler::RetreatOneLevel);
    vr.SchedulePress(VrButton::RawRightIndexTrigger, 0.2, 0.0);
    f.RunFor(0.5);
    ASSERT_TRUE(static_cast<bool>(trigger.OnShortPress));
    // With a single name there is no level to go back to: the retreat answers true, which lets the
    // dialog open, and keeps the name on the stack.
    EXPECT_EQ(vr.quitConfirmationCount(), 1);
    EXPECT_EQ(LinesStartingWith(ShowingPrefix).size(), 1u);
    EXPECT_EQ(TriggerOVR::sceneStackForTests(), (std::vector<std::string>{"TestScene"}));
    EXPECT_EQ(f.engine->activeScene(), &scene);
}

TEST_F(TriggerTest, AHookThatAnswersFalseShowsNothingAndTrueShowsTheDialog) {
    Scene& scene = f.EmptyScene("TestScene");
    auto& trigger = AddTrigger(scene);
    int calls = 0;
    bool answer = false;
    // Captured by reference, so changing answer between the two runs changes what the same hook
    // returns.
    trigger.OnShortPress = [&] {
        ++calls;
        return answer;
    };
    vr.SchedulePress(VrButton::RawRightIndexTrigger, 0.2, 0.0);
    f.RunFor(0.4);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(vr.quitConfirmationCount(), 0);
    answer = true;
    // Press times count on the engine's clock: 0.6 falls in the second run, which covers about 0.4
    // to 0.8.
    vr.SchedulePress(VrButton::RawRightIndexTrigger, 0.6, 0.0);
    f.RunFor(0.4);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(vr.quitConfirmationCount(), 1);
}

// Two scene files in a resource folder of their own, each with a TriggerOVR that retreats a level.
class SceneFolder {
public:
    SceneFolder() {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        root_ = std::filesystem::temp_directory_path() / ("velmora-trigger-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "scenes");
        for (const char* name : {"SceneA", "SceneB"}) {
            std::ofstream(root_ / "scenes" / (std::string(name) + ".json"))
                << R"({"objects": [{"name": "Trigger", "components": [)"
                   R"({"type": "TriggerOVR", "shortPressHandler": "RetreatOneLevel"}]}]})";
        }
        // Copied into a string before setenv, which may invalidate the pointer that getenv
        // returned.
        if (const char* previous = std::getenv("VELMORA_RESOURCES")) previous_ = previous;
        ::setenv("VELMORA_RESOURCES", root_.c_str(), 1);
    }
    ~SceneFolder() {
        if (previous_)
            ::setenv("VELMORA_RESOURCES", previous_->c_str(), 1);
        else
            ::unsetenv("VELMORA_RESOURCES");
        // The error_code overload reports a file error without throwing, which would end the
        // program from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

private:
    std::filesystem::path root_;
    // Has no value when the variable was unset, so the destructor can tell that from a variable
    // set to empty text.
    std::optional<std::string> previous_;
};

TEST_F(TriggerTest, RetreatWithTwoScenesPopsTheTopAndLoadsThatScene) {
    SceneFolder folder;
    f.engine->scenes().LoadScene("SceneA");
    f.Frame();
    f.engine->scenes().LoadScene("SceneB");
    f.Frame();
    ASSERT_EQ(TriggerOVR::sceneStackForTests(), (std::vector<std::string>{"SceneA", "SceneB"}));
    Scene* before = f.engine->activeScene();

    vr.SchedulePress(VrButton::RawRightIndexTrigger, f.engine->time().timeAsDouble() + 0.1, 0.0);
    bool popped = false;
    // The reloaded scene pushes SceneB again, so the stack has two names both before and after the
    // retreat. Looking after each frame catches the moment when it holds one.
    f.runner.SetAfterFrame([&] {
        if (TriggerOVR::sceneStackForTests().size() == 1) popped = true;
    });
    f.RunFor(0.3);
    // The callback refers to the local popped, so it is removed before the test returns.
    f.runner.SetAfterFrame({});

    // The top name was popped and its scene loaded anew, whose TriggerOVR then pushed its name again.
    EXPECT_TRUE(popped);
    EXPECT_NE(f.engine->activeScene(), before);
    EXPECT_EQ(f.engine->scenes().activeSceneName(), "SceneB");
    EXPECT_EQ(TriggerOVR::sceneStackForTests(), (std::vector<std::string>{"SceneA", "SceneB"}));
    EXPECT_EQ(vr.quitConfirmationCount(), 0);
    EXPECT_TRUE(LinesStartingWith(ShowingPrefix).empty());
}

TEST_F(TriggerTest, RetreatCalledDirectlyPopsOnlyWithTwoOrMoreNames) {
    SceneFolder folder;
    f.engine->scenes().LoadScene("SceneA");
    f.Frame();
    // True means nothing was popped and the dialog may be shown.
    EXPECT_TRUE(TriggerOVR::RetreatOneLevel());
    EXPECT_EQ(TriggerOVR::sceneStackForTests().size(), 1u);
    f.engine->scenes().LoadScene("SceneB");
    f.Frame();
    f.engine->scenes().LoadScene("SceneA");
    f.Frame();
    ASSERT_EQ(TriggerOVR::sceneStackForTests(), (std::vector<std::string>{"SceneA", "SceneB", "SceneA"}));
    // Pops the last SceneA and asks for that same scene, not the SceneB below it. Its trigger
    // pushes the name again only once a frame has run, so the stack holds two names here.
    EXPECT_FALSE(TriggerOVR::RetreatOneLevel());
    EXPECT_EQ(TriggerOVR::sceneStackForTests(), (std::vector<std::string>{"SceneA", "SceneB"}));
    f.Frame();
    EXPECT_EQ(f.engine->scenes().activeSceneName(), "SceneA");
}

TEST_F(TriggerTest, TheSceneStackSurvivesSceneChanges) {
    Scene& first = f.EmptyScene("First");
    AddTrigger(first);
    f.Frame();
    Scene& second = f.EmptyScene("Second");
    AddTrigger(second);
    f.Frame();
    EXPECT_EQ(TriggerOVR::sceneStackForTests(), (std::vector<std::string>{"First", "Second"}));
}

}  // namespace
}  // namespace velmora
