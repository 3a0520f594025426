#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/EngineService.h"
#include "platform/gui/Gui.h"

namespace velmora {

/// What a recorded GUI call drew.
enum class GuiDrawKind { Label, Texture, Button, TextField };

/// One GUI call as the recorder kept it.
struct GuiDrawCall {
    GuiDrawKind kind = GuiDrawKind::Label;
    /// The rectangle as given, GUI coordinates.
    Rect rect;
    /// The rectangle's corners on the screen, pixels: top-left, top-right, bottom-right, bottom-left (of the GUI
    /// rectangle, after the matrix).
    std::array<Vector2, 4> corners;
    /// The rectangle's centre on the screen, pixels.
    Vector2 center;
    /// The axis-aligned bounds of the corners on the screen, pixels.
    Rect screenBounds;
    /// Label text, or a text field's text after this event's input.
    std::string text;
    /// Resource path of a drawn texture ("100percent/flags/DE").
    std::string texture;
    /// Name of the style used; "" for a call without a style.
    std::string style;
    /// The name given by SetNextControlName for this control, if any.
    std::string controlName;
    /// The event of the frame the call came from (0 = the Layout event) and its type when the pass began.
    int eventIndex = 0;
    GuiEventType eventType = GuiEventType::Layout;
};

/// The headless GUI: drives the GUI passes of every frame (a Layout event, any scripted input events, then a
/// Repaint event) and records every call with its rectangle on the screen. Scripted input (clicks, keys,
/// typed text) waits for the next frame. Give it to the engine as its GUI driver; components reach it as `Gui`.
class GuiRecorder : public Gui, public GuiDriver {
public:
    // Scripted input for the next frame.
    /// A press and release at `screenPoint` (pixels, origin top-left).
    void Click(Vector2 screenPoint);
    /// A key press of a non-printing key (Return, Backspace, ...).
    void PressKey(KeyCode key);
    /// One KeyDown event a character of the UTF-8 text, typed into the focused text field.
    void Type(const std::string& text);

    /// Calls of the last frame (kept until the next frame begins). Transient: do not keep references.
    const std::vector<GuiDrawCall>& calls() const { return calls_; }
    /// Calls of the last frame's Repaint event of one kind.
    std::vector<GuiDrawCall> RepaintCalls(GuiDrawKind kind) const;
    /// The control that has keyboard focus, "" when none.
    const std::string& focusedControl() const { return focused_; }
    /// Frames driven so far.
    std::uint64_t frameCount() const { return frames_; }

    // Gui
    const Matrix4x4& matrix() const override { return matrix_; }
    void SetMatrix(const Matrix4x4& matrix) override { matrix_ = matrix; }
    const GuiEvent& currentEvent() const override { return event_; }
    void Label(const Rect& rect, std::string_view text, const GuiStyle* style = nullptr) override;
    void DrawTexture(const Rect& rect, const Texture& texture) override;
    bool Button(const Rect& rect) override;
    void SetNextControlName(std::string name) override { nextControlName_ = std::move(name); }
    std::string TextField(const Rect& rect, std::string text, int maxLength = -1,
                          const GuiStyle* style = nullptr) override;
    void FocusControl(std::string name) override { focused_ = std::move(name); }

    // GuiDriver
    int BeginFrame() override;
    void BeginEvent(int index) override;
    void EndFrame() override;

private:
    GuiDrawCall& Record(GuiDrawKind kind, const Rect& rect);
    /// Whether the current event is a mouse event inside `rect` (in GUI coordinates under the matrix).
    bool PointerInside(const Rect& rect) const;

    std::vector<GuiEvent> queued_;
    std::vector<GuiEvent> events_;
    std::vector<GuiDrawCall> calls_;
    GuiEvent event_;
    GuiEventType eventTypeAtStart_ = GuiEventType::Layout;
    int eventIndex_ = 0;
    Matrix4x4 matrix_ = Matrix4x4::Identity();
    std::string nextControlName_;
    std::string focused_;
    std::uint64_t frames_ = 0;
};

}  // namespace velmora
