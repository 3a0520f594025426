#pragma once

#include "platform/engine/Component.h"
#include "platform/math/Vector3.h"

namespace velmora {

/// Keeps its object's forward axis on the scene's main camera every frame (labels that face the viewer).
class LookAtCam : public Component {
public:
    /// Up direction used when turning toward the camera.
    Vector3 v = Vector3::Up();

    /// Turns toward the main camera; without one the object stays as it is.
    void OnUpdate() override;
};

}  // namespace velmora
