#pragma once

#include <vector>

#include "platform/engine/EngineService.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"
#include "platform/vr/VrButton.h"
#include "platform/vr/VrInputSubsystem.h"

namespace velmora {

/// The headset and its controllers, as an engine service (`engine.GetService<VrRuntime>()`).
///
/// Button queries describe the active controller as of the last input refresh. The runtime refreshes its
/// input by itself at the start of every frame; `Update()` and `FixedUpdate()` are the explicit refreshes
/// that components may ask for at other moments. "Went down" and "went up" compare with the state of the
/// previous frame, so every refresh within one frame gives the same answers.
class VrRuntime : public EngineService {
public:
    /// The button is held down now.
    virtual bool Get(VrButton button) const = 0;
    /// The button went down this frame.
    virtual bool GetDown(VrButton button) const = 0;
    /// The button went up this frame.
    virtual bool GetUp(VrButton button) const = 0;

    /// True when every Get, GetDown and GetUp answer is false just now (no control held this frame nor the last),
    /// so that a caller about to ask after several buttons may stop. A runtime that does not keep track says false.
    virtual bool AllControlsAtRest() const { return false; }

    /// The per-frame input refresh.
    virtual void Update() = 0;
    /// The physics-step input refresh.
    virtual void FixedUpdate() = 0;

    /// A headset is connected and tracked.
    virtual bool isHeadsetPresent() const = 0;
    /// The runtime's input subsystems (none without a headset). The pointers stay valid while the runtime lives.
    virtual std::vector<VrInputSubsystem*> inputSubsystems() = 0;

    /// Asks the headset platform to show its own quit-confirmation dialog. The answer is the platform's: the
    /// application is not told, and a "yes" ends it.
    virtual void ShowQuitConfirmation() = 0;

    /// Where a hand's controller is in the world (`hand` 0 left, 1 right), as of the last frame that drew. False
    /// when the runtime does not know (no tracked controllers: the headless and window faces).
    virtual bool GetControllerPose(int hand, Vector3& position, Quaternion& rotation) const {
        (void)hand;
        (void)position;
        (void)rotation;
        return false;
    }
};

}  // namespace velmora
