#include "platform/vr/VrButton.h"

namespace velmora {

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
