#include "platform/gui/GuiRecorder.h"

#include <algorithm>
#include <utility>

#include "platform/render/Texture.h"

namespace velmora {

namespace {

// Decodes UTF-8 leniently: a byte that does not start a valid sequence stands for itself.
std::vector<char32_t> DecodeUtf8(const std::string& text) {
    std::vector<char32_t> result;
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        int length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0xC0) == 0x80;
        if (!valid) {
            result.push_back(byte);
            ++i;
            continue;
        }
        char32_t point = length == 1 ? byte : byte & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            point = (point << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        result.push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return result;
}

void AppendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

std::size_t CodePointCount(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void RemoveLastCodePoint(std::string& text) {
    while (!text.empty()) {
        auto byte = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((byte & 0xC0) != 0x80) break;
    }
}

}  // namespace

void GuiRecorder::Click(Vector2 screenPoint) {
    queued_.push_back({GuiEventType::MouseDown, KeyCode::None, 0, screenPoint});
    queued_.push_back({GuiEventType::MouseUp, KeyCode::None, 0, screenPoint});
}

void GuiRecorder::PressKey(KeyCode key) {
    queued_.push_back({GuiEventType::KeyDown, key, 0, {}});
    queued_.push_back({GuiEventType::KeyUp, key, 0, {}});
}

void GuiRecorder::Type(const std::string& text) {
    for (char32_t point : DecodeUtf8(text)) queued_.push_back({GuiEventType::KeyDown, KeyCode::None, point, {}});
}

std::vector<GuiDrawCall> GuiRecorder::RepaintCalls(GuiDrawKind kind) const {
    std::vector<GuiDrawCall> result;
    for (const auto& call : calls_)
        if (call.kind == kind && call.eventType == GuiEventType::Repaint) result.push_back(call);
    return result;
}

int GuiRecorder::BeginFrame() {
    calls_.clear();
    events_.clear();
    events_.push_back({GuiEventType::Layout, KeyCode::None, 0, {}});
    events_.insert(events_.end(), queued_.begin(), queued_.end());
    queued_.clear();
    events_.push_back({GuiEventType::Repaint, KeyCode::None, 0, {}});
    return static_cast<int>(events_.size());
}

void GuiRecorder::BeginEvent(int index) {
    eventIndex_ = index;
    event_ = events_.at(static_cast<std::size_t>(index));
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
    call.controlName = std::exchange(nextControlName_, {});
    calls_.push_back(std::move(call));
    return calls_.back();
}

bool GuiRecorder::PointerInside(const Rect& rect) const {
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
        event_.type = GuiEventType::Used;
        return true;
    }
    return false;
}

std::string GuiRecorder::TextField(const Rect& rect, std::string text, int maxLength, const GuiStyle* style) {
    std::string name = nextControlName_;
    if (event_.type == GuiEventType::MouseDown && PointerInside(rect)) {
        focused_ = name;
        event_.type = GuiEventType::Used;
    } else if (event_.type == GuiEventType::KeyDown && !name.empty() && focused_ == name) {
        // Return and other non-printing keys are left to the caller; a single-line field does not take them.
        if (event_.character >= 0x20 && event_.character != 0x7F) {
            if (maxLength < 0 || CodePointCount(text) < static_cast<std::size_t>(maxLength))
                AppendUtf8(text, event_.character);
            event_.type = GuiEventType::Used;
        } else if (event_.keyCode == KeyCode::Backspace) {
            RemoveLastCodePoint(text);
            event_.type = GuiEventType::Used;
        }
    }
    GuiDrawCall& call = Record(GuiDrawKind::TextField, rect);
    call.text = text;
    call.style = style ? style->name : "";
    return text;
}

}  // namespace velmora
