#include "platform/render/RenderComponents.h"

#include "platform/render/Animator.h"
#include "platform/render/Camera.h"
#include "platform/render/Sprite.h"

namespace velmora {

void RegisterRenderComponents(ComponentRegistry& registry) {
    registry.Register<Camera>("Camera")
        .Field("fieldOfView", &Camera::fieldOfView, FieldLimits::Between(1.0, 179.0))
        .Field("nearClip", &Camera::nearClip, FieldLimits::Above(0.0))
        .Field("farClip", &Camera::farClip, FieldLimits::Above(0.0));
    registry.Register<Animator>("Animator").Field("speed", &Animator::speed).Field("clip", &Animator::clip);
    registry.Register<Sprite>("Sprite").Field("texture", &Sprite::texture);
}

}  // namespace velmora
