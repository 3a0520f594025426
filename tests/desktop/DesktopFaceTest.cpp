// The desktop face driven through its own event queue: keys, focus and the quit overlay, in a real window.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "controls/BackOVR.h"
#include "controls/CheckOVRBackButton.h"
#include "platform/engine/Component.h"
#include "platform/imgui/ImGuiLayer.h"
#include "platform/osg/OsgSceneView.h"
#include "platform/render/Camera.h"
#include "platform/sdl/DesktopFace.h"
#include "platform/sdl/DesktopVrRuntime.h"
#include "support/DisplayGuard.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

// Records the pause handler's calls.
class PauseProbe : public Component {
public:
    // The argument of each OnPause call in order, so a repeated or missing call shows up as well
    // as a wrong one.
    std::vector<bool> calls;
    int updates = 0;
    void OnPause(bool paused) override { calls.push_back(paused); }
    void OnUpdate() override { ++updates; }
};

// Runs each test against a real DesktopFace in a 160 x 120 window. Events queued with Push, Key or
// WindowEvent take effect in the runner's next Step, which hands them on before it runs the frame,
// so the checks come after a Step.
class DesktopFaceTest : public ::testing::Test {
protected:
    // The Back button flag is static and outlives a test, so it is cleared here and again in
    // TearDown. The display check comes first because the window cannot be made without one.
    void SetUp() override {
        VELMORA_REQUIRE_DISPLAY_OR_SKIP();
        CheckOVRBackButton::ResetForTests();
        DesktopFaceOptions options;
        options.window = {"test", 160, 120, false, false};
        face = std::make_unique<DesktopFace>(*f.engine, f.clock, options);
        // Whatever the window system said about focus at start-up is not part of the test.
        Pump();
    }
    void TearDown() override {
        // The face was built on f's engine and clock, so it goes before them. The reset also works
        // on a face that was never made.
        face.reset();
        CheckOVRBackButton::ResetForTests();
    }

    // The window ID sits at the same place in SDL's key, window, mouse button and mouse motion
    // events, so one assignment serves them all. In a controller event that place holds the
    // device, so those must not come through here. A failed ASSERT leaves only this helper, not
    // the test.
    void Push(SDL_Event event) {
        event.key.windowID = SDL_GetWindowID(face->window().window());
        // SDL_PushEvent gives 1 when the event is queued, 0 when a filter dropped it and a
        // negative number on error.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    void Key(SDL_Keycode key, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        Push(event);
    }
    void WindowEvent(Uint8 what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = what;
        event.window.windowID = SDL_GetWindowID(face->window().window());
        Push(event);
    }
    // Drains the queue without running a frame. If that leaves the runner paused, a focus gain is
    // queued and the second drain delivers it, so that the test's first Step is not lost to a
    // pause.
    void Pump() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) face->runner().HandleEvent(event);
        if (face->runner().paused()) WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
        SDL_PumpEvents();
        while (SDL_PollEvent(&event)) face->runner().HandleEvent(event);
    }

    test::EngineFixture f;
    std::unique_ptr<DesktopFace> face;
};

TEST_F(DesktopFaceTest, EscapeIsTheBackButtonAndSetsTheBackButtonFlag) {
    auto& scene = f.EmptyScene();
    scene.CreateObject("Back Button").AddComponent<BackOVR>();
    face->runner().Step();
    ASSERT_FALSE(CheckOVRBackButton::backButtonFlagForTests());
    DesktopVrRuntime* vr = face->vr();
    ASSERT_NE(vr, nullptr);

    // Down and up before the next frame: the press still lasts one frame.
    Key(SDLK_ESCAPE, true);
    Key(SDLK_ESCAPE, false);
    face->runner().Step();
    EXPECT_TRUE(vr->GetDown(VrButton::Back));
    EXPECT_TRUE(vr->Get(VrButton::RawBack));
    EXPECT_FALSE(vr->Get(VrButton::RawRightIndexTrigger));
    EXPECT_TRUE(CheckOVRBackButton::backButtonFlagForTests());
    // The release was queued together with the press but is reported only now, a frame later.
    face->runner().Step();
    EXPECT_FALSE(vr->Get(VrButton::Back));
    EXPECT_TRUE(vr->GetUp(VrButton::Back));

    // Another key is not the Back button.
    CheckOVRBackButton::ResetForTests();
    // The flag was cleared first, so a leftover from Escape cannot be taken for this key. Two
    // frames follow, where one was enough for Escape.
    Key(SDLK_SPACE, true);
    face->runner().Step();
    face->runner().Step();
    EXPECT_FALSE(CheckOVRBackButton::backButtonFlagForTests());
}

TEST_F(DesktopFaceTest, ArrowKeysAndShoulderButtonsAreGearUpAndGearDown) {
    f.EmptyScene();
    face->runner().Step();
    DesktopVrRuntime* vr = face->vr();
    ASSERT_NE(vr, nullptr);

    Key(SDLK_UP, true);
    Key(SDLK_UP, false);
    face->runner().Step();
    EXPECT_TRUE(vr->GetDown(VrButton::GearUp));
    EXPECT_FALSE(vr->Get(VrButton::GearDown));
    EXPECT_FALSE(vr->Get(VrButton::Back));

    // This frame is also the one in which Up is released, so GearUp must already be off while
    // GearDown starts.
    Key(SDLK_DOWN, true);
    face->runner().Step();
    EXPECT_TRUE(vr->GetDown(VrButton::GearDown));
    EXPECT_FALSE(vr->Get(VrButton::GearUp));
    Key(SDLK_DOWN, false);
    face->runner().Step();
    EXPECT_TRUE(vr->GetUp(VrButton::GearDown));

    const struct {
        SDL_GameControllerButton button;
        VrButton gear;
    } shoulders[] = {{SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, VrButton::GearUp},
                     {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, VrButton::GearDown}};
    for (const auto& shoulder : shoulders) {
        // Given to the runtime directly, so no controller needs to be connected; true means the
        // event was used.
        SDL_Event event{};
        event.type = SDL_CONTROLLERBUTTONDOWN;
        event.cbutton.button = static_cast<Uint8>(shoulder.button);
        event.cbutton.state = SDL_PRESSED;
        EXPECT_TRUE(vr->HandleEvent(event));
        face->runner().Step();
        EXPECT_TRUE(vr->GetDown(shoulder.gear)) << VrButtonName(shoulder.gear);
        event.type = SDL_CONTROLLERBUTTONUP;
        event.cbutton.state = SDL_RELEASED;
        EXPECT_TRUE(vr->HandleEvent(event));
        face->runner().Step();
        EXPECT_TRUE(vr->GetUp(shoulder.gear)) << VrButtonName(shoulder.gear);
    }
}

TEST_F(DesktopFaceTest, LeftMouseButtonIsTheTriggerWhileHeld) {
    f.EmptyScene();
    face->runner().Step();
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.state = SDL_PRESSED;
    down.button.x = 10;
    down.button.y = 10;
    Push(down);
    face->runner().Step();
    // The second frame tells held from just pressed: Get stays true, while GetDown lasts one
    // frame.
    face->runner().Step();
    EXPECT_TRUE(face->vr()->Get(VrButton::RawRightIndexTrigger));
    EXPECT_FALSE(face->vr()->GetDown(VrButton::RawRightIndexTrigger));
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    up.button.state = SDL_RELEASED;
    Push(up);
    face->runner().Step();
    EXPECT_TRUE(face->vr()->GetUp(VrButton::RawRightIndexTrigger));
}

TEST_F(DesktopFaceTest, LosingFocusPausesAndComingBackResumesWithThePauseLeftOutOfTheRide) {
    auto& scene = f.EmptyScene();
    auto* probe = &scene.CreateObject("Probe").AddComponent<PauseProbe>();
    face->runner().Step();
    face->runner().Step();
    const int updatesBefore = probe->updates;
    const double timeBefore = f.engine->time().timeAsDouble();

    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    face->runner().Step();
    ASSERT_EQ(probe->calls, std::vector<bool>{true});
    EXPECT_TRUE(face->runner().paused());
    // Real time has to pass here; the checks below ask for 0.14 s, a little under the 150 ms
    // slept, to allow for clock rounding.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    face->runner().Step();
    EXPECT_EQ(probe->updates, updatesBefore) << "no frames run while paused";

    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    face->runner().Step();
    EXPECT_EQ(probe->calls, (std::vector<bool>{true, false}));
    EXPECT_FALSE(face->runner().paused());
    // The Step that handles the focus gain runs a frame itself.
    EXPECT_GT(probe->updates, updatesBefore);
    EXPECT_GE(face->runner().pausedSeconds(), 0.14);
    // Game time jumps over the pause although no update ran in it; pausedSeconds gives the pause's
    // length separately.
    EXPECT_GE(f.engine->time().timeAsDouble() - timeBefore, 0.14) << "the pause's game time passes";

    // Minimised is the same as out of focus.
    WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    face->runner().Step();
    EXPECT_TRUE(face->runner().paused());
    WindowEvent(SDL_WINDOWEVENT_RESTORED);
    face->runner().Step();
    EXPECT_FALSE(face->runner().paused());
    EXPECT_EQ(probe->calls, (std::vector<bool>{true, false, true, false}));
}

TEST_F(DesktopFaceTest, QuitOverlayPausesAndItsAnswersQuitOrResume) {
    auto& scene = f.EmptyScene();
    auto* probe = &scene.CreateObject("Probe").AddComponent<PauseProbe>();
    face->runner().Step();
    DesktopVrRuntime* vr = face->vr();

    vr->ShowQuitConfirmation();
    EXPECT_TRUE(f.LogContains("quit confirmation shown"));
    face->runner().Step();
    EXPECT_TRUE(vr->quitDialogOpen());
    EXPECT_TRUE(face->runner().paused());
    EXPECT_EQ(probe->calls, std::vector<bool>{true});
    // The overlay is drawn over the scene: its question in white in the middle of the window.
    auto whiteInMiddle = [&] {
        // Draws the scene, then the overlay, and reads the pixels before Swap, after which the
        // back buffer's content is undefined. DrawQuitDialog is called even when the dialog is
        // closed and must then draw nothing.
        face->view().Draw();
        face->gui().Render([&] { vr->DrawQuitDialog(); });
        WindowPixels pixels = face->window().ReadPixels();
        face->window().Swap();
        int white = 0;
        // At 120 pixels high these are rows 30 to 89; the scene is empty, so nothing but the
        // overlay should be this bright there.
        for (int y = pixels.height / 4; y < pixels.height * 3 / 4; ++y)
            for (int x = 0; x < pixels.width; ++x)
                if (pixels.At(x, y)[0] > 200 && pixels.At(x, y)[1] > 200 && pixels.At(x, y)[2] > 200) ++white;
        return white;
    };
    EXPECT_GT(whiteInMiddle(), 20);

    // Escape answers no: it closes the overlay and is not a Back press.
    Key(SDLK_ESCAPE, true);
    Key(SDLK_ESCAPE, false);
    // A paused Step still handles events, or no key could answer the overlay.
    face->runner().Step();
    EXPECT_FALSE(vr->quitDialogOpen());
    EXPECT_FALSE(face->runner().paused());
    // Without the overlay the same two events would make Get true in this frame, as in the Back
    // button test.
    EXPECT_FALSE(vr->Get(VrButton::Back));
    EXPECT_FALSE(f.engine->quitRequested());
    EXPECT_EQ(whiteInMiddle(), 0) << "the overlay is gone";

    vr->ShowQuitConfirmation();
    face->runner().Step();
    Key(SDLK_y, true);
    face->runner().Step();
    EXPECT_TRUE(f.engine->quitRequested());
    EXPECT_EQ(f.engine->exitCode(), 0);
    EXPECT_EQ(f.engine->quitReason(), "quit confirmed");
}

TEST_F(DesktopFaceTest, RightDragTurnsTheHeadAndRecentreFacesTheBikeAgain) {
    auto& scene = f.EmptyScene();
    // The head that gets turned is the scene's main camera, hence the tag and the Camera
    // component.
    auto& head = scene.CreateObject("Head");
    head.SetTag("MainCamera");
    head.AddComponent<Camera>();
    face->runner().Step();
    DesktopVrRuntime* vr = face->vr();

    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_RIGHT;
    Push(press);
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.xrel = 200;  // to the right
    move.motion.state = SDL_BUTTON_RMASK;
    Push(move);
    face->runner().Step();
    face->runner().Step();
    // 200 pixels at 0.15 degrees each; the forward x is then sin 30 = 0.5, above the 0.4 asked for
    // below.
    EXPECT_NEAR(vr->headYaw(), 30.0f, 1e-3f);
    // Turned right: the head's forward leans toward +x.
    EXPECT_GT(head.transform().forward().x, 0.4f);

    Key(SDLK_r, true);
    face->runner().Step();
    face->runner().Step();
    EXPECT_EQ(vr->headYaw(), 0.0f);
    EXPECT_NEAR(head.transform().forward().z, 1.0f, 1e-4f);
    // The headset's recentre request does the same.
    vr->TurnHead(40.0f, 10.0f);
    ASSERT_EQ(vr->inputSubsystems().size(), 1u);
    EXPECT_TRUE(vr->inputSubsystems()[0]->RequestRecenter());
    // TurnHead set a pitch of 10; the request clears it at once, without a Step.
    EXPECT_EQ(vr->headPitch(), 0.0f);
}

TEST_F(DesktopFaceTest, ATurnedHeadKeepsTheHorizonLevelOnALeaningBike) {
    auto& scene = f.EmptyScene();
    auto& bike = scene.CreateObject("Bike");
    // Climbing, leaning and heading 30 degrees right of +z.
    bike.transform().SetRotation(Quaternion::Euler(-8.0f, 30.0f, 6.0f));
    auto& head = scene.CreateObject("Head");
    // Passing false keeps the local pose, so the unturned head takes on the bike's full rotation,
    // lean included, and its forward is the bike's.
    head.transform().SetParent(&bike.transform(), false);
    head.SetTag("MainCamera");
    head.AddComponent<Camera>();
    face->runner().Step();
    DesktopVrRuntime* vr = face->vr();
    const Vector3 before = head.transform().forward();

    // Dragged with the right button: 200 pixels right and 100 down, 30 degrees of yaw and 15 of pitch.
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_RIGHT;
    Push(press);
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.xrel = 200;
    move.motion.yrel = 100;
    move.motion.state = SDL_BUTTON_RMASK;
    Push(move);
    face->runner().Step();
    face->runner().Step();
    const Vector3 right = head.transform().right();
    const Vector3 forward = head.transform().forward();
    // The bike leans by 6 degrees, so a turn applied in its own frame would tilt this axis.
    EXPECT_NEAR(right.y, 0.0f, 1e-4f) << "no roll: the head's horizontal axis stays level";
    // The yaw went round the world's vertical: 30 degrees on from the bike's heading.
    const float headingBefore = std::atan2(before.x, before.z) * 180.0f / 3.14159265f;
    const float headingAfter = std::atan2(forward.x, forward.z) * 180.0f / 3.14159265f;
    // From 30 to 60 degrees, far from 180 where atan2 wraps, so a plain difference will do.
    EXPECT_NEAR(headingAfter - headingBefore, 30.0f, 1e-2f);
    // Pitched down by the turn's 15 degrees from the bike's own climb of 8.
    EXPECT_NEAR(std::asin(-forward.y) * 180.0f / 3.14159265f, 15.0f - 8.0f, 1e-2f);

    vr->Recenter();
    // The head's transform is checked only after a frame has applied the cleared angles.
    face->runner().Step();
    EXPECT_NEAR((head.transform().forward() - before).Magnitude(), 0.0f, 1e-4f);
}

}  // namespace
}  // namespace velmora
