/*
 * Maps a button to its physical control's index and to its name for messages through two plain
 * switches. A value outside the enum falls through to index 0, the Back control, and to "?", so a
 * new button needs a case in both.
 */
#include "platform/vr/VrButton.h"

namespace velmora {

int VrControlIndex(VrButton button) {
    switch (button) {
        case VrButton::Back:
        case VrButton::RawBack:
            return 0;
        case VrButton::RawRightIndexTrigger:
            return 1;
        case VrButton::GearUp:
            return 2;
        case VrButton::GearDown:
            return 3;
    }
    return 0;
}

const char* VrButtonName(VrButton button) {
    switch (button) {
        case VrButton::Back:
            return "Back";
        case VrButton::RawBack:
            return "RawBack";
        case VrButton::RawRightIndexTrigger:
            return "RawRightIndexTrigger";
        case VrButton::GearUp:
            return "GearUp";
        case VrButton::GearDown:
            return "GearDown";
    }
    return "?";
}

}  // namespace velmora
