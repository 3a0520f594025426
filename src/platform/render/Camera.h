#pragma once

#include <string>

#include "platform/engine/Component.h"

namespace velmora {

class Scene;

/// A viewpoint of the scene. Headless it draws nothing; its object's transform is where the viewer is.
class Camera : public Component {
public:
    /// Tag of the object carrying the scene's main camera.
    static constexpr const char* MainCameraTag = "MainCamera";

    /// Vertical field of view in degrees.
    float fieldOfView = 60.0f;
    /// Near and far clipping distances in metres.
    float nearClip = 0.3f;
    float farClip = 1000.0f;

    /// The scene's main camera: the first enabled camera on an active object tagged "MainCamera", or null.
    static Camera* Main(const Scene& scene);
};

}  // namespace velmora
