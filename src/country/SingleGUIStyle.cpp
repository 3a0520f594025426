/*
 * Wraps a loaded style in a component the caller owns; a failed load returns before any holder is
 * allocated.
 */
#include "country/SingleGUIStyle.h"

namespace velmora {

std::unique_ptr<SingleGUIStyle> SingleGUIStyle::Load(std::string_view resourcePath) {
    std::optional<GuiStyle> loaded = GuiStyle::Load(resourcePath);
    if (!loaded) return nullptr;
    auto holder = std::make_unique<SingleGUIStyle>();
    holder->style = std::move(*loaded);
    return holder;
}

}  // namespace velmora
