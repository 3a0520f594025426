#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/math/Color.h"
#include "platform/render/Cubemap.h"
#include "platform/render/Texture.h"

namespace velmora {

/// A texture bound to a material property: nothing, a 2D texture or a cubemap.
using MaterialTexture = std::variant<std::monostate, std::shared_ptr<const Texture>, std::shared_ptr<const Cubemap>>;

/// A material: a shader name and named colour and texture properties ("_HorizonColor", "_Cube"). Headless the
/// properties are the truth a renderer reads when it draws. Every Set call counts as one write.
class Material {
public:
    explicit Material(std::string shader = {}) : shader_(std::move(shader)) {}

    /// The shader the properties belong to ("Water").
    const std::string& shader() const { return shader_; }

    /// Sets the colour property `name`.
    void SetColor(const std::string& name, const Color& color);
    /// The colour property `name`; none when it was never set.
    std::optional<Color> GetColor(std::string_view name) const;
    /// Sets the texture property `name`; a null pointer clears it to nothing.
    void SetTexture(const std::string& name, std::shared_ptr<const Texture> texture);
    void SetTexture(const std::string& name, std::shared_ptr<const Cubemap> cubemap);
    /// The texture property `name`; std::monostate when it was never set or was cleared.
    MaterialTexture GetTexture(std::string_view name) const;
    /// The cubemap bound to `name`, or null (also when a 2D texture is bound there).
    std::shared_ptr<const Cubemap> GetCubemap(std::string_view name) const;

    /// Set calls so far (colours and textures), to see whether an update wrote anything.
    std::uint64_t writeCount() const { return writes_; }

private:
    std::string shader_;
    std::map<std::string, Color, std::less<>> colors_;
    std::map<std::string, MaterialTexture, std::less<>> textures_;
    std::uint64_t writes_ = 0;
};

}  // namespace velmora
