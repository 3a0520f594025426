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

/// The physical controls by their index, for a runtime that keeps its state in arrays of VrControlCount: it
/// derives from this to name them.
struct VrControlNames {
    enum Control {
        BackControl = 0,
        TriggerControl = 1,
        GearUpControl = 2,
        GearDownControl = 3,
        ControlCount = VrControlCount
    };
    static Control ControlOf(VrButton button) { return static_cast<Control>(VrControlIndex(button)); }
};

/// "Back", "RawBack", "RawRightIndexTrigger", "GearUp" or "GearDown".
const char* VrButtonName(VrButton button);

}  // namespace velmora
