/*
 * Connects a component to its surroundings: transform, scene and engine are reached through the
 * owning game object, so those calls need owner_ to be set. Tasks and delayed calls are handed on
 * to the engine.
 */
#include "platform/engine/Component.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"

namespace velmora {

Component::~Component() = default;

Transform& Component::transform() const { return owner_->transform(); }

Scene& Component::scene() const { return owner_->scene(); }

Engine& Component::engine() const { return *owner_->scene().engine(); }

// Works before the component has an owner or scene: then just the flag is stored.
void Component::SetEnabled(bool enabled) {
    // A component enabled for the first time is started by the engine at the next frame.
    if (enabled && !enabled_ && owner_ && owner_->scene_) owner_->scene_->MarkLifecyclePending();
    enabled_ = enabled;
}

bool Component::isActiveAndEnabled() const { return enabled_ && owner_->activeInHierarchy(); }

// The fallback is static because a reference to it is returned.
const std::string& Component::typeName() const {
    static const std::string none;
    return type_ ? type_->name() : none;
}

TaskHandle Component::StartTask(Task task) { return engine().tasks().Start(std::move(task), alive_); }

void Component::Invoke(const std::string& methodName, float delaySeconds) {
    engine().InvokeLater(*this, methodName, delaySeconds);
}

}  // namespace velmora
