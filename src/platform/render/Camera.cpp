/*
 * Finds the main camera by scanning in the order FindComponents returns, so the first of several
 * matches wins.
 */
#include "platform/render/Camera.h"

#include "platform/engine/Scene.h"

namespace velmora {

Camera* Camera::Main(const Scene& scene) {
    for (Camera* camera : scene.FindComponents<Camera>())
        if (camera->enabled() && camera->gameObject().CompareTag(MainCameraTag)) return camera;
    return nullptr;
}

}  // namespace velmora
