/*
 * Applies one event to a text field, changing focus or text and marking the event Used when the
 * field takes it.
 */
#include "platform/gui/TextFieldInput.h"

#include "platform/gui/Utf8Text.h"

namespace velmora {

void ApplyTextFieldInput(GuiEvent& event, bool pointerInside, const std::string& name, std::string& focused,
                         std::string& text, int maxLength) {
    if (event.type == GuiEventType::MouseDown && pointerInside) {
        focused = name;
        event.type = GuiEventType::Used;
    } else if (event.type == GuiEventType::KeyDown && !name.empty() && focused == name) {
        if (event.character >= 0x20 && event.character != 0x7F) {
            // The limit counts code points, not bytes. A full field still takes the character:
            // with maxLength 3 and "abc", a typed "d" is dropped but the event becomes Used.
            if (maxLength < 0 || Utf8Length(text) < static_cast<std::size_t>(maxLength))
                AppendUtf8(text, event.character);
            event.type = GuiEventType::Used;
        } else if (event.keyCode == KeyCode::Backspace) {
            RemoveLastUtf8Character(text);
            event.type = GuiEventType::Used;
        }
    }
}

}  // namespace velmora
