#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/vr/HeadlessVrInputSubsystem.h"
#include "platform/vr/ScheduledPress.h"
#include "platform/vr/VrRuntime.h"

namespace velmora {

class Engine;

/// How the headless runtime behaves: what the scripted user does.
struct HeadlessVrSettings {
    /// Whether a headset is present.
    bool headsetPresent = true;
    /// The user answers yes to the quit-confirmation dialog: the engine is asked to quit (exit code 0,
    /// reason "quit confirmed").
    bool confirmQuit = false;
    /// Scripted presses (any order).
    std::vector<ScheduledPress> presses;
};

/// The VR runtime without a headset: a controller driven by a timeline of presses and releases by game time,
/// and a quit dialog that is recorded and written to the engine's log as the line "quit confirmation shown".
///
/// The controller has four physical controls: the Back button (read both as the mapped `VrButton::Back` and
/// as `VrButton::RawBack`), the right index trigger, and gear up and gear down (the right thumbstick). Every refresh
/// samples the timeline at the game time of the current frame. A press is down from the first frame at or after
/// `atSeconds` until the first later frame at or after `atSeconds + holdSeconds`, so a hold of 0 is down for one frame.
/// Without a headset no controller is active: every button query answers false and there are no input subsystems.
class HeadlessVrRuntime : public VrRuntime, private VrControlNames {
public:
    explicit HeadlessVrRuntime(HeadlessVrSettings settings = {});

    /// Adds a press to the timeline. Throws std::invalid_argument for a negative or non-finite time or hold.
    void SchedulePress(VrButton button, double atSeconds, double holdSeconds = 0.0);
    void SchedulePress(const ScheduledPress& press) { SchedulePress(press.button, press.atSeconds, press.holdSeconds); }
    void SetHeadsetPresent(bool present) { settings_.headsetPresent = present; }
    void SetConfirmQuit(bool confirm) { settings_.confirmQuit = confirm; }

    bool Get(VrButton button) const override;
    bool GetDown(VrButton button) const override;
    bool GetUp(VrButton button) const override;
    bool AllControlsAtRest() const override;
    void Update() override;
    void FixedUpdate() override;
    bool isHeadsetPresent() const override { return settings_.headsetPresent; }
    std::vector<VrInputSubsystem*> inputSubsystems() override;
    void ShowQuitConfirmation() override;

    /// Quit dialogs shown so far, and the game time (seconds) of each.
    int quitConfirmationCount() const { return static_cast<int>(quitConfirmationTimes_.size()); }
    const std::vector<double>& quitConfirmationTimes() const { return quitConfirmationTimes_; }
    /// Explicit refreshes asked for so far (the runtime's own refresh at the start of each frame not counted).
    int frameRefreshCount() const { return frameRefreshes_; }
    int physicsRefreshCount() const { return physicsRefreshes_; }
    /// The one input subsystem (also reachable through `inputSubsystems()` while a headset is present).
    HeadlessVrInputSubsystem& inputSubsystem() { return subsystem_; }

    void BeforeFrame(Engine& engine) override;
    void OnSceneActivated(Engine& engine, Scene& scene) override;
    /// After a resume the first frame reports no went-down or went-up: a press or release across the pause
    /// (a headset's input is not sampled meanwhile) is only its held state.
    void OnPause(Engine& engine, bool paused) override;

private:
    struct TimelinePress {
        Control control;
        double atSeconds;
        double holdSeconds;
        bool down = false;
        bool over = false;
        std::uint64_t downFrame = 0;
    };
    /// Samples the timeline at the current frame's game time.
    void Refresh();

    HeadlessVrSettings settings_;
    Engine* engine_ = nullptr;
    std::vector<TimelinePress> timeline_;
    std::array<bool, ControlCount> held_{};
    std::array<bool, ControlCount> heldLastFrame_{};
    bool sampled_ = false;
    bool resumed_ = false;
    std::uint64_t sampledFrame_ = 0;
    std::vector<double> quitConfirmationTimes_;
    int frameRefreshes_ = 0;
    int physicsRefreshes_ = 0;
    HeadlessVrInputSubsystem subsystem_;
};

}  // namespace velmora
