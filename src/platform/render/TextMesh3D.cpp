/*
 * Defined here so the header needs no GameObject definition.
 */
#include "platform/render/TextMesh3D.h"

#include "platform/engine/GameObject.h"

namespace velmora {

const std::string& TextMesh3D::tag() const { return gameObject().tag(); }

}  // namespace velmora
