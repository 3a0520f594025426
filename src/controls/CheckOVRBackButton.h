#pragma once

#include <string>
#include <string_view>

namespace velmora {

class Engine;

/// Process-wide Back-button state: `BackOVR` records that the Back button was seen, the scene's main component
/// consumes that once per frame with `UIConfirmQuit` and so opens the headset's quit dialog, at most once per
/// 0.7 s of game time. The state survives scene changes.
///
/// The class reaches the running engine through `ControlsEngine`: `BackOVR` binds it when created, and every
/// caller of `UIConfirmQuit` / `DropBackButtonFlag` should call `Bind(engine())` in its own creation handler
/// too, so the calls work whatever the creation order. Without a bound engine (or without a VR runtime) the
/// operations find no button and open no dialog. Main thread only.
class CheckOVRBackButton {
public:
    CheckOVRBackButton() = delete;

    /// Makes `engine` the engine these operations use (see `ControlsEngine::Bind`).
    static void Bind(Engine& engine);

    /// Polls the Back button of the active controller and sets the flag when it is up, down or held this frame.
    static void CheckBackButton();
    /// Consumes the flag: writes a log line with `SceneName` and, when more than 0.7 s of game time have passed
    /// since the last dialog it asked for, asks the VR runtime for the quit-confirmation dialog.
    static void UIConfirmQuit(std::string_view SceneName);
    /// Discards a pending Back-button event (scene start, pause and resume).
    static void DropBackButtonFlag();

    /// Back to the state at program start: flag cleared, last dialog time 0.
    static void ResetForTests();
    static bool backButtonFlagForTests() { return backButtonFlag; }
    static float pauseTimeForTests() { return pauseTime; }

private:
    /// A Back-button event has been seen and not yet consumed or dropped.
    static inline bool backButtonFlag = false;
    /// Game time (seconds) at which the quit dialog was last asked for.
    static inline float pauseTime = 0.0f;
};

}  // namespace velmora
