#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/render/Material.h"

namespace velmora {

/// Draws its object's model with a material. Each renderer owns its own material instance, so property changes
/// affect this object only. Headless it draws nothing; the material is what a window would show.
class Renderer : public Component {
public:
    /// The shader of the material ("Water"); the instance is made with it when the component is created.
    std::string shader;

    ~Renderer() override;

    /// This object's own material instance (made on first use with `shader`). Valid while the renderer lives.
    Material& material();
    const Material& material() const;

private:
    mutable std::unique_ptr<Material> material_;
};

}  // namespace velmora
