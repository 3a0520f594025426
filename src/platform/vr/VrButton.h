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

/// The physical control behind a button, as an index 0..VrControlCount-1 that every runtime keeps its state by:
/// 0 Back (the mapped and the raw Back are one control), 1 the right index trigger, 2 gear up, 3 gear down.
int VrControlIndex(VrButton button);
/// How many physical controls there are.
inline constexpr int VrControlCount = 4;

/// "Back", "RawBack", "RawRightIndexTrigger", "GearUp" or "GearDown".
const char* VrButtonName(VrButton button);

}  // namespace velmora
