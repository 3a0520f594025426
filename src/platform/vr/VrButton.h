#pragma once

namespace velmora {

/// Buttons of the active controller that the headset controls ask about.
enum class VrButton {
    /// The runtime's mapped ("virtual") Back button.
    Back,
    /// The physical Back button, read raw.
    RawBack,
    /// The physical right index trigger, read raw.
    RawRightIndexTrigger,
    /// One gear (resistance level) harder: the right thumbstick pushed up on a headset.
    GearUp,
    /// One gear (resistance level) easier: the right thumbstick pushed down on a headset.
    GearDown,
};

/// "Back", "RawBack", "RawRightIndexTrigger", "GearUp" or "GearDown".
const char* VrButtonName(VrButton button);

}  // namespace velmora
