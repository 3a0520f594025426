/*
 * Stores properties in maps by name and counts writes. Setters create or overwrite an entry and
 * raise the count even when the value is unchanged; getters return copies and never insert.
 */
#include "platform/render/Material.h"

namespace velmora {

void Material::SetColor(const std::string& name, const Color& color) {
    colors_[name] = color;
    ++writes_;
}

std::optional<Color> Material::GetColor(std::string_view name) const {
    auto found = colors_.find(name);
    if (found == colors_.end()) return std::nullopt;
    return found->second;
}

void Material::SetTexture(const std::string& name, std::shared_ptr<const Texture> texture) {
    // Null is stored as monostate rather than as an empty pointer, so a reader that finds a
    // texture alternative always holds a real one.
    textures_[name] = texture ? MaterialTexture(std::move(texture)) : MaterialTexture();
    ++writes_;
}

void Material::SetTexture(const std::string& name, std::shared_ptr<const Cubemap> cubemap) {
    textures_[name] = cubemap ? MaterialTexture(std::move(cubemap)) : MaterialTexture();
    ++writes_;
}

MaterialTexture Material::GetTexture(std::string_view name) const {
    auto found = textures_.find(name);
    if (found == textures_.end()) return {};
    return found->second;
}

std::shared_ptr<const Cubemap> Material::GetCubemap(std::string_view name) const {
    MaterialTexture texture = GetTexture(name);
    if (auto* cubemap = std::get_if<std::shared_ptr<const Cubemap>>(&texture)) return *cubemap;
    return nullptr;
}

}  // namespace velmora
