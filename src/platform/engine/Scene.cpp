#include "platform/engine/Scene.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "platform/engine/Component.h"

namespace velmora {

Scene::Scene(std::string name, std::string path, const ComponentRegistry* registry)
    : name_(std::move(name)), path_(std::move(path)), registry_(registry) {}

Scene::~Scene() { DestroyAll(); }

GameObject& Scene::CreateObject(std::string name) {
    objects_.push_back(std::make_unique<GameObject>(this, std::move(name)));
    componentsDirty_ = true;
    return *objects_.back();
}

GameObject* Scene::Find(std::string_view name) const {
    for (const auto& object : objects_)
        if (object->name() == name) return object.get();
    return nullptr;
}

GameObject* Scene::FindWithTag(std::string_view tag) const {
    for (const auto& object : objects_)
        if (object->tag() == tag && object->activeInHierarchy()) return object.get();
    return nullptr;
}

std::vector<GameObject*> Scene::FindAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> result;
    for (const auto& object : objects_)
        if (object->tag() == tag && object->activeInHierarchy()) result.push_back(object.get());
    return result;
}

void Scene::Destroy(GameObject& object) { pendingDestroy_.push_back(&object); }

const std::vector<Component*>& Scene::components() {
    if (componentsDirty_) {
        components_.clear();
        for (const auto& object : objects_)
            for (const auto& component : object->components()) components_.push_back(component.get());
        componentsDirty_ = false;
    }
    return components_;
}

void Scene::DestroyPending() {
    if (pendingDestroy_.empty()) return;
    std::unordered_set<GameObject*> doomed;
    std::function<void(GameObject*)> collect = [&](GameObject* object) {
        if (!doomed.insert(object).second) return;
        for (Transform* child : object->transform().children()) collect(&child->gameObject());
    };
    for (GameObject* object : pendingDestroy_) collect(object);
    pendingDestroy_.clear();
    for (GameObject* object : doomed)
        for (const auto& component : object->components()) component->OnDestroy();
    std::erase_if(objects_, [&](const std::unique_ptr<GameObject>& object) { return doomed.count(object.get()) > 0; });
    componentsDirty_ = true;
}

void Scene::DestroyAll() {
    if (engine_)
        for (const auto& object : objects_)
            for (const auto& component : object->components())
                if (component->created_) component->OnDestroy();
    // Children first, so that no transform outlives its parent's bookkeeping.
    for (const auto& object : objects_) object->transform().SetParent(nullptr, false);
    objects_.clear();
    components_.clear();
    componentsDirty_ = true;
}

}  // namespace velmora
