#pragma once

#include <string>

#include "platform/engine/Component.h"

namespace velmora {

/// A flat picture on its object (the start-up scene's bike and text). Headless it draws nothing; the window
/// draws the texture on a quad in the object's x-y plane, sized by the object's scale.
class Sprite : public Component {
public:
    /// Resource-relative file of the picture ("startup/bike.png").
    std::string texture;
};

}  // namespace velmora
