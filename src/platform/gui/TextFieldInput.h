#pragma once

#include <string>

#include "platform/gui/GuiEvent.h"

namespace velmora {

/// What a single-line text field named `name` does with the event of this pass, the same on every GUI: a press
/// inside it (`pointerInside`) gives it the focus (`focused` becomes its name); while it has the focus, a typed
/// character is appended to `text` (at most `maxLength` characters, -1: no limit) and Backspace removes the
/// last one. Return and other non-printing keys are left to the caller. An event the field takes becomes Used.
void ApplyTextFieldInput(GuiEvent& event, bool pointerInside, const std::string& name, std::string& focused,
                         std::string& text, int maxLength);

}  // namespace velmora
