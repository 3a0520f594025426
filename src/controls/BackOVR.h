#pragma once

#include "platform/engine/Component.h"

namespace velmora {

/// Polls the controller's Back button at every engine phase and records a press in `CheckOVRBackButton`'s
/// flag; it opens nothing itself. No fields.
class BackOVR : public Component {
public:
    /// Binds the engine for `CheckOVRBackButton`.
    void OnCreate() override;
    /// Poll, then the runtime's per-frame input refresh.
    void OnUpdate() override;
    /// Poll, then the runtime's physics-step input refresh.
    void OnLateUpdate() override;
    /// Poll, then the runtime's physics-step input refresh.
    void OnFixedUpdate() override;
};

}  // namespace velmora
