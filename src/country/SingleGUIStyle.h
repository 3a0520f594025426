#pragma once

#include <memory>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/gui/GuiStyle.h"

namespace velmora {

/// Holds one GUI style, so that a style can be set in a scene and stored as a loadable resource.
class SingleGUIStyle : public Component {
public:
    /// The style (font, colours, alignment).
    GuiStyle style;

    /// The style resource at `resourcePath` (e.g. "200percent/LabelStyle" for
    /// resources/200percent/LabelStyle.json) as a holder of its own, not attached to any object; null when missing.
    static std::unique_ptr<SingleGUIStyle> Load(std::string_view resourcePath);
};

}  // namespace velmora
