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
};

/// "Back", "RawBack" or "RawRightIndexTrigger".
const char* VrButtonName(VrButton button);

}  // namespace velmora
