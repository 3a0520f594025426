/*
 * Keeps a cached active state for objects in a hierarchy and hands them ownership of their
 * components. Activation changes flow from parent to children, and both activation and attachment
 * notify the scene if there is one.
 */
#include "platform/engine/GameObject.h"

#include "platform/engine/Component.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Scene.h"

namespace velmora {

GameObject::GameObject(Scene* scene, std::string name) : scene_(scene), name_(std::move(name)), transform_(*this) {}

// Defined here because destroying the owned components needs the complete Component type, which
// the header only forward-declares.
GameObject::~GameObject() = default;

void GameObject::RefreshActiveInHierarchy() {
    const Transform* parent = transform_.parent();
    // Uses the parent's cached flag, so parents must be refreshed before children: under an
    // inactive parent, a child with active_ true still gets false.
    const bool now = active_ && (!parent || parent->gameObject().activeInHierarchy_);
    if (now == activeInHierarchy_) return;  // the subtree below already agrees
    activeInHierarchy_ = now;
    for (Transform* child : transform_.children()) child->gameObject().RefreshActiveInHierarchy();
}

void GameObject::SetActive(bool active) {
    // An object (or subtree) made active has components to create or start at the next frame.
    if (active && !active_ && scene_) scene_->MarkLifecyclePending();
    active_ = active;
    RefreshActiveInHierarchy();
}

Component& GameObject::Attach(std::unique_ptr<Component> component) {
    component->owner_ = this;
    // A type that is already set is kept; without a scene or registry, an unset one stays null.
    if (!component->type_ && scene_ && scene_->registry()) component->type_ = scene_->registry()->FindFor(*component);
    components_.push_back(std::move(component));
    if (scene_) scene_->MarkComponentsChanged();
    // The move emptied the parameter, so the reference comes from the list.
    return *components_.back();
}

Component* GameObject::GetComponentByTypeName(const std::string& typeName) const {
    for (const auto& component : components_)
        if (component->typeName() == typeName) return component.get();
    return nullptr;
}

}  // namespace velmora
