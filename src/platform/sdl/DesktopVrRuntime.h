#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/Quaternion.h"
#include "platform/vr/VrRuntime.h"

union SDL_Event;

namespace velmora {

class Engine;
class Transform;

/// The desktop's stand-in for recentring: the view goes back onto the bike's heading.
class DesktopInputSubsystem : public VrInputSubsystem {
public:
    explicit DesktopInputSubsystem(class DesktopVrRuntime& runtime) : runtime_(runtime) {}
    const std::string& name() const override { return name_; }
    /// The desktop view has no tracking origin to choose: taken, nothing changes.
    bool RequestDeviceTrackingOrigin() override { return true; }
    bool RequestRecenter() override;

private:
    DesktopVrRuntime& runtime_;
    std::string name_ = "desktop";
};

/// The VR runtime on a desktop window: keyboard, mouse and gamepad stand in for the headset and its controller.
///
/// Escape or the gamepad's B button is the Back button (read both as `VrButton::Back` and `VrButton::RawBack`);
/// the left mouse button or the gamepad's right trigger is the right index trigger. Moving the mouse with the
/// right button held, or the gamepad's right stick, turns the rider's head (the main camera's local rotation);
/// R or the gamepad's Y button recentres it onto the bike's heading. The Up and Down arrows, or the gamepad's right
/// and left shoulder buttons, are gear up and gear down. A press that goes down and up between two
/// frames still counts as down for one frame.
///
/// The quit confirmation is an overlay that the window draws ("Quit the ride?" with Yes and No). While it is
/// open the application is paused (as a headset pauses an application behind its system dialogs); Y, Return or
/// the gamepad's A answer yes, N, Escape or the gamepad's B answer no; the mouse clicks its buttons. Yes asks the
/// engine to quit (exit code 0, reason "quit confirmed").
class DesktopVrRuntime : public VrRuntime, private VrControlNames {
public:
    static constexpr const char* QuitQuestion = "Quit the ride?";

    DesktopVrRuntime();

    /// Takes one window event; true when it was one of the runtime's controls.
    bool HandleEvent(const SDL_Event& event);

    bool Get(VrButton button) const override;
    bool GetDown(VrButton button) const override;
    bool GetUp(VrButton button) const override;
    /// The controls are sampled once at the start of each frame (events only arrive between frames), so the
    /// explicit refreshes have nothing to add.
    void Update() override {}
    void FixedUpdate() override {}
    /// The window plays the headset: it is always there.
    bool isHeadsetPresent() const override { return true; }
    std::vector<VrInputSubsystem*> inputSubsystems() override { return {&subsystem_}; }
    /// Opens the quit overlay and writes "quit confirmation shown" to the log.
    void ShowQuitConfirmation() override;

    /// The quit overlay is open.
    bool quitDialogOpen() const { return dialogOpen_; }
    /// Answers the quit overlay (as its keys and buttons do).
    void AnswerQuit(bool yes);
    /// Draws the quit overlay with Dear ImGui when it is open; call inside an ImGui frame.
    void DrawQuitDialog();

    /// Head turn from the bike's heading, degrees: yaw about the world's vertical, pitch about the head's own
    /// horizontal axis (within +-80), never a roll.
    float headYaw() const { return yaw_; }
    float headPitch() const { return pitch_; }
    void TurnHead(float yawDegrees, float pitchDegrees);
    void Recenter();

    void BeforeFrame(Engine& engine) override;
    void OnSceneActivated(Engine& engine, Scene& scene) override;
    /// After a resume the first frame reports no went-down or went-up: a key pressed or let go across the
    /// pause (out of focus, or behind the quit overlay) is only its held state.
    void OnPause(Engine& engine, bool paused) override;

private:
    void Press(Control control, bool down);
    void ApplyHeadTurn(Engine& engine);

    Engine* engine_ = nullptr;
    DesktopInputSubsystem subsystem_;
    std::array<bool, ControlCount> physical_{};
    std::array<bool, ControlCount> wentDownSinceFrame_{};
    std::array<bool, ControlCount> held_{};
    std::array<bool, ControlCount> heldLastFrame_{};
    bool dialogOpen_ = false;
    bool resumed_ = false;
    bool rightButtonHeld_ = false;
    float yaw_ = 0.0f;
    float pitch_ = 0.0f;
    float stickX_ = 0.0f;
    float stickY_ = 0.0f;
    Transform* head_ = nullptr;
    Quaternion headBase_ = Quaternion::Identity();
};

}  // namespace velmora
