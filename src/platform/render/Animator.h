#pragma once

#include <string>

#include "platform/engine/Component.h"

namespace velmora {

/// Plays an animation clip on its object's model. Headless it only keeps its state; a renderer reads
/// `clip` and `speed` when it draws the model.
class Animator : public Component {
public:
    ~Animator() override;

    /// Playback speed: 1 plays the clip at its authored rate, 0 holds it, 2 plays it twice as fast.
    float speed = 1.0f;
    /// Name of the clip to play ("" for the model's default).
    std::string clip;
};

}  // namespace velmora
