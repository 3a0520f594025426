#include "platform/render/Renderer.h"

namespace velmora {

Renderer::~Renderer() = default;

Material& Renderer::material() {
    // Made on first use: the scene sets `shader` after construction.
    if (!material_) material_ = std::make_unique<Material>(shader);
    return *material_;
}

const Material& Renderer::material() const {
    if (!material_) material_ = std::make_unique<Material>(shader);
    return *material_;
}

}  // namespace velmora
