#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/math/Color.h"

namespace velmora {

/// Where text sits in its rectangle.
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

/// Inner space between a control's rectangle and its content, pixels.
struct GuiPadding {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    friend bool operator==(const GuiPadding&, const GuiPadding&) = default;
};

/// The look of an immediate-mode GUI control: font, colours, alignment, padding.
struct GuiStyle {
    std::string name;
    /// Font size in pixels; 0 uses the GUI's default size.
    int fontSize = 0;
    FontStyle fontStyle = FontStyle::Normal;
    Color textColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color backgroundColor{0.0f, 0.0f, 0.0f, 0.0f};
    TextAnchor alignment = TextAnchor::UpperLeft;
    GuiPadding padding;
    bool wordWrap = false;

    /// The default style of labels.
    static GuiStyle DefaultLabel();
    /// Reads a style object: `name`, `fontSize`, `fontStyle`, `textColor`/`backgroundColor` ([r, g, b] or
    /// [r, g, b, a], each 0..1), `alignment` ("MiddleLeft", ...), `padding` {left, right, top, bottom},
    /// `wordWrap`. Missing members keep their defaults. Throws std::invalid_argument naming the member at fault.
    static GuiStyle FromJson(const nlohmann::json& json);
    /// Loads the style file at `resourcePath` below the resource root ("100percent/LabelStyle" reads
    /// resources/100percent/LabelStyle.json). None when the path is refused, the file is missing or not a style.
    static std::optional<GuiStyle> Load(std::string_view resourcePath);
};

}  // namespace velmora
