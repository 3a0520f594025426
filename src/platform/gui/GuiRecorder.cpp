/*
 * Plays scripted input through GUI passes without a window and keeps a record of each drawing or
 * control call. Input is queued until BeginFrame turns it into that frame's event list; BeginEvent
 * then selects one event and resets the per-pass state, after which components make their GUI
 * calls. Those calls go through Record, which takes the current matrix, event and pending control
 * name, so both must be set before the control they are meant for. Focus outlives the frame, while
 * the recorded calls last until the next BeginFrame.
 */
#include "platform/gui/GuiRecorder.h"

#include <algorithm>
#include <utility>

#include "platform/gui/TextFieldInput.h"
#include "platform/gui/Utf8Text.h"
#include "platform/render/Texture.h"

namespace velmora {

void GuiRecorder::Click(Vector2 screenPoint) {
    queued_.push_back({GuiEventType::MouseDown, KeyCode::None, 0, screenPoint});
    queued_.push_back({GuiEventType::MouseUp, KeyCode::None, 0, screenPoint});
}

void GuiRecorder::PressKey(KeyCode key) {
    queued_.push_back({GuiEventType::KeyDown, key, 0, {}});
    queued_.push_back({GuiEventType::KeyUp, key, 0, {}});
}

void GuiRecorder::Type(const std::string& text) {
    // One event per decoded character, not per byte, with no key code and no KeyUp.
    for (char32_t point : DecodeUtf8(text)) queued_.push_back({GuiEventType::KeyDown, KeyCode::None, point, {}});
}

std::vector<GuiDrawCall> GuiRecorder::RepaintCalls(GuiDrawKind kind) const {
    std::vector<GuiDrawCall> result;
    // A handler that draws a label in every pass has it recorded once per event; taking only the
    // Repaint pass yields it once.
    for (const auto& call : calls_)
        if (call.kind == kind && call.eventType == GuiEventType::Repaint) result.push_back(call);
    return result;
}

int GuiRecorder::BeginFrame() {
    calls_.clear();
    events_.clear();
    events_.push_back({GuiEventType::Layout, KeyCode::None, 0, {}});
    // After one Click the list is Layout, MouseDown, MouseUp, Repaint, so 4 is returned and the
    // valid indices are 0 to 3.
    events_.insert(events_.end(), queued_.begin(), queued_.end());
    queued_.clear();
    events_.push_back({GuiEventType::Repaint, KeyCode::None, 0, {}});
    return static_cast<int>(events_.size());
}

void GuiRecorder::BeginEvent(int index) {
    eventIndex_ = index;
    // A copy, so marking the event Used leaves the frame's list alone. An index out of range
    // throws.
    event_ = events_.at(static_cast<std::size_t>(index));
    // Kept apart because a control may change event_.type to Used, while calls recorded later in
    // the pass must still show which kind of event it was.
    eventTypeAtStart_ = event_.type;
    // Every pass starts from the plain transform, as each GUI handler installs its own.
    matrix_ = Matrix4x4::Identity();
    nextControlName_.clear();
}

void GuiRecorder::EndFrame() { ++frames_; }

GuiDrawCall& GuiRecorder::Record(GuiDrawKind kind, const Rect& rect) {
    GuiDrawCall call;
    call.kind = kind;
    call.rect = rect;
    const std::array<Vector3, 4> local{Vector3{rect.x, rect.y, 0.0f}, Vector3{rect.xMax(), rect.y, 0.0f},
                                       Vector3{rect.xMax(), rect.yMax(), 0.0f}, Vector3{rect.x, rect.yMax(), 0.0f}};
    // The first corner seeds the bounds, as starting from zero would stretch them to the screen's
    // origin. All four corners count because the matrix may rotate or mirror. Under a scale of 2,
    // a rectangle at (10, 20) sized 30 by 40 gets bounds at (20, 40) sized 60 by 80 and centre
    // (50, 80).
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (std::size_t i = 0; i < local.size(); ++i) {
        Vector3 screen = matrix_.MultiplyPoint3x4(local[i]);
        call.corners[i] = {screen.x, screen.y};
        minX = i == 0 ? screen.x : std::min(minX, screen.x);
        minY = i == 0 ? screen.y : std::min(minY, screen.y);
        maxX = i == 0 ? screen.x : std::max(maxX, screen.x);
        maxY = i == 0 ? screen.y : std::max(maxY, screen.y);
    }
    Vector3 center = matrix_.MultiplyPoint3x4({rect.x + rect.width * 0.5f, rect.y + rect.height * 0.5f, 0.0f});
    call.center = {center.x, center.y};
    call.screenBounds = {minX, minY, maxX - minX, maxY - minY};
    call.eventIndex = eventIndex_;
    call.eventType = eventTypeAtStart_;
    // The name is used up by the first call recorded after it, even a label or texture.
    call.controlName = std::exchange(nextControlName_, {});
    calls_.push_back(std::move(call));
    // The reference holds only until the next Record, which may reallocate the vector; callers
    // fill in their fields at once.
    return calls_.back();
}

bool GuiRecorder::PointerInside(const Rect& rect) const {
    // Maps the pointer back into GUI coordinates, where `rect` is given: under a scale of 2, pixel
    // (50, 80) is tested as (25, 40).
    Vector3 local = matrix_.Inverse().MultiplyPoint3x4({event_.mousePosition.x, event_.mousePosition.y, 0.0f});
    return rect.Contains({local.x, local.y});
}

void GuiRecorder::Label(const Rect& rect, std::string_view text, const GuiStyle* style) {
    GuiDrawCall& call = Record(GuiDrawKind::Label, rect);
    call.text = std::string(text);
    call.style = style ? style->name : GuiStyle::DefaultLabel().name;
}

void GuiRecorder::DrawTexture(const Rect& rect, const Texture& texture) {
    GuiDrawCall& call = Record(GuiDrawKind::Texture, rect);
    call.texture = texture.resourcePath;
}

bool GuiRecorder::Button(const Rect& rect) {
    Record(GuiDrawKind::Button, rect);
    // A press counts when it goes down inside the button; a headless click has no drag to cancel it.
    if (event_.type == GuiEventType::MouseDown && PointerInside(rect)) {
        // Where buttons overlap, the first one called takes the press, since later ones no longer
        // see a MouseDown.
        event_.type = GuiEventType::Used;
        return true;
    }
    return false;
}

std::string GuiRecorder::TextField(const Rect& rect, std::string text, int maxLength, const GuiStyle* style) {
    // Copied before Record clears it. Input is applied before recording, so that the recorded text
    // already includes this event's change.
    std::string name = nextControlName_;
    ApplyTextFieldInput(event_, PointerInside(rect), name, focused_, text, maxLength);
    GuiDrawCall& call = Record(GuiDrawKind::TextField, rect);
    call.text = text;
    call.style = style ? style->name : "";
    return text;
}

}  // namespace velmora
