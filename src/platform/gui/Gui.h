#pragma once

#include <string>
#include <string_view>

#include "platform/gui/GuiEvent.h"
#include "platform/gui/GuiStyle.h"
#include "platform/math/Matrix4x4.h"
#include "platform/math/Rect.h"

namespace velmora {

class Engine;
struct Texture;

/// The immediate-mode 2D GUI as components call it from their GUI handler. Rectangles are in GUI coordinates;
/// the matrix maps them to screen pixels (screen point = matrix x GUI point, y down). Valid only during a GUI pass.
class Gui {
public:
    virtual ~Gui() = default;

    /// The GUI transform; identity at the start of every event.
    virtual const Matrix4x4& matrix() const = 0;
    virtual void SetMatrix(const Matrix4x4& matrix) = 0;
    /// The event of this pass. Transient: valid until the pass ends.
    virtual const GuiEvent& currentEvent() const = 0;

    /// A text label; null `style` uses the default label style.
    virtual void Label(const Rect& rect, std::string_view text, const GuiStyle* style = nullptr) = 0;
    /// Draws `texture` stretched over `rect`.
    virtual void DrawTexture(const Rect& rect, const Texture& texture) = 0;
    /// An invisible button; true in the pass of a press inside `rect`.
    virtual bool Button(const Rect& rect) = 0;
    /// Names the next control, so that `FocusControl` can find it.
    virtual void SetNextControlName(std::string name) = 0;
    /// A single-line text field showing `text`; returns the text after this event's input. At most `maxLength`
    /// characters are typed into it (-1: no limit).
    virtual std::string TextField(const Rect& rect, std::string text, int maxLength = -1,
                                  const GuiStyle* style = nullptr) = 0;
    /// Gives keyboard focus to the control named `name`.
    virtual void FocusControl(std::string name) = 0;
};

/// The engine's GUI when its GUI driver is one, else null.
Gui* GuiOf(const Engine& engine);

}  // namespace velmora
