#pragma once

#include "platform/math/Vector2.h"

namespace velmora {

/// Kinds of GUI events. Every frame has a Layout and a Repaint event; input events come in between.
/// A control that takes an input event marks it Used, so later controls leave it alone.
enum class GuiEventType { Layout, Repaint, KeyDown, KeyUp, MouseDown, MouseUp, Used };

/// Keys that have a meaning of their own to the GUI (printable keys arrive as characters).
enum class KeyCode { None, Return, KeypadEnter, Backspace, Escape, Tab };

/// The GUI event being processed.
struct GuiEvent {
    GuiEventType type = GuiEventType::Layout;
    KeyCode keyCode = KeyCode::None;
    /// The typed character for a KeyDown that types one (a Unicode code point), else 0.
    char32_t character = 0;
    /// Pointer position in screen pixels, origin at the top-left corner, for mouse events.
    Vector2 mousePosition;
};

}  // namespace velmora
