/*
 * Binds the type and field names used in scenes to component classes and their members, with
 * limits on some numeric fields. The strings are the contract with scene data: a member can be
 * renamed freely, but a changed string no longer matches scenes that use it.
 */
#include "platform/render/RenderComponents.h"

#include "platform/render/Animator.h"
#include "platform/render/Camera.h"
#include "platform/render/InstanceSet.h"
#include "platform/render/Model.h"
#include "platform/render/ProceduralSky.h"
#include "platform/render/RenderMesh.h"
#include "platform/render/Renderer.h"
#include "platform/render/Sprite.h"
#include "platform/render/TextMesh3D.h"

namespace velmora {

void RegisterRenderComponents(ComponentRegistry& registry) {
    // An angle of 180 degrees would make the tangent of its half infinite, and a perspective
    // projection needs a near distance above zero.
    registry.Register<Camera>("Camera")
        .Field("fieldOfView", &Camera::fieldOfView, FieldLimits::Between(1.0, 179.0))
        .Field("nearClip", &Camera::nearClip, FieldLimits::Above(0.0))
        .Field("farClip", &Camera::farClip, FieldLimits::Above(0.0));
    registry.Register<Animator>("Animator").Field("speed", &Animator::speed).Field("clip", &Animator::clip);
    // The field is bound to the member, not to SetTime, so no absolute value is taken: -0.25
    // written straight to it gives a fraction of 0.75, which is 18:00.
    registry.Register<ProceduralSky>("ProceduralSky")
        .Field("time", &ProceduralSky::time)
        .Field("advance", &ProceduralSky::advance)
        .Field("daysPerSecond", &ProceduralSky::daysPerSecond)
        .Field("sunPathTiltDegrees", &ProceduralSky::sunPathTiltDegrees, FieldLimits::Between(0.0, 90.0));
    registry.Register<Renderer>("Renderer").Field("shader", &Renderer::shader);
    registry.Register<TextMesh3D>("TextMesh3D")
        .Field("text", &TextMesh3D::text)
        .Field("characterSize", &TextMesh3D::characterSize, FieldLimits::Above(0.0))
        .Field("color", &TextMesh3D::color);
    registry.Register<Sprite>("Sprite").Field("texture", &Sprite::texture);
    registry.Register<Model>("Model")
        .Field("shape", &Model::shape)
        .Field("color", &Model::color)
        .Field("size", &Model::size)
        .Field("opacity", &Model::opacity, FieldLimits::Between(0.0, 1.0));
    // Geometry is not a field; it arrives through SetMesh.
    registry.Register<RenderMesh>("RenderMesh").Field("style", &RenderMesh::style);
    registry.Register<InstanceSet>("InstanceSet")
        .Field("nearDistance", &InstanceSet::nearDistance, FieldLimits::AtLeast(0.0))
        .Field("farDistance", &InstanceSet::farDistance, FieldLimits::AtLeast(0.0));
}

}  // namespace velmora
