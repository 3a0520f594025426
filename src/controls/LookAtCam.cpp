/*
 * Each frame turns the object toward the main camera's position, with v as up.
 */
#include "controls/LookAtCam.h"

#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"

namespace velmora {

void LookAtCam::OnUpdate() {
    if (const Camera* camera = Camera::Main(scene())) transform().LookAt(camera->transform().position(), v);
}

}  // namespace velmora
