/*
 * Keeps a scene's objects alive, finds them by name or tag, and hands out component lists sorted
 * by the frame handlers they serve. Adding or removing objects only sets a dirty flag; the next
 * componentLists() call rebuilds the lists and retires the old ones. Destroy merely queues an
 * object, and DestroyPending later removes it with its whole subtree. DestroyAll, which the
 * destructor also runs, drops everything at once.
 */
#include "platform/engine/Scene.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "platform/engine/Component.h"
#include "platform/engine/ComponentRegistry.h"

namespace velmora {

Scene::Scene(std::string name, std::string path, const ComponentRegistry* registry)
    : name_(std::move(name)), path_(std::move(path)), registry_(registry) {}

Scene::~Scene() { DestroyAll(); }

GameObject& Scene::CreateObject(std::string name) {
    // Each object has its own allocation, so the returned reference stays valid when the vector
    // grows.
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

const Scene::ComponentLists& Scene::componentLists() {
    if (componentsDirty_ || !lists_) {
        auto lists = std::make_unique<ComponentLists>();
        for (const auto& object : objects_) {
            for (const auto& owned : object->components()) {
                Component* component = owned.get();
                lists->all.push_back(component);
                // A component of an unregistered type may have any handler.
                const unsigned handlers =
                    component->type() ? component->type()->handlers() : ComponentType::AllHandlers;
                // One component can land in several lists; one with none of these bits is still in
                // `all`.
                if (handlers & ComponentType::UpdateHandler) lists->update.push_back(component);
                if (handlers & ComponentType::FixedUpdateHandler) lists->fixedUpdate.push_back(component);
                if (handlers & ComponentType::LateUpdateHandler) lists->lateUpdate.push_back(component);
                if (handlers & ComponentType::GuiHandler) lists->gui.push_back(component);
            }
        }
        // There is nothing to retire on the first build or after DestroyAll, when lists_ is null.
        if (lists_) retiredLists_.push_back(std::move(lists_));
        lists_ = std::move(lists);
        componentsDirty_ = false;
    }
    return *lists_;
}

void Scene::DestroyPending() {
    if (pendingDestroy_.empty()) return;
    std::unordered_set<GameObject*> doomed;
    std::function<void(GameObject*)> collect = [&](GameObject* object) {
        // An object queued twice, or queued together with its parent, is collected once, so its
        // handlers do not run again.
        if (!doomed.insert(object).second) return;
        for (Transform* child : object->transform().children()) collect(&child->gameObject());
    };
    for (GameObject* object : pendingDestroy_) collect(object);
    pendingDestroy_.clear();
    // Handlers run for the whole doomed set before any object is freed. The set is unordered, so
    // no OnDestroy may count on parents going before children.
    for (GameObject* object : doomed)
        for (const auto& component : object->components()) component->OnDestroy();
    std::erase_if(objects_, [&](const std::unique_ptr<GameObject>& object) { return doomed.count(object.get()) > 0; });
    componentsDirty_ = true;
}

void Scene::DestroyAll() {
    // A scene without an engine, such as one whose build failed, goes without OnDestroy calls.
    if (engine_)
        for (const auto& object : objects_)
            for (const auto& component : object->components())
                if (component->created_) component->OnDestroy();
    // The whole scene goes: the parent links are cut first, so that no object's destruction searches its
    // siblings or updates a subtree that is about to go too.
    for (const auto& object : objects_) {
        object->transform().parent_ = nullptr;
        object->transform().children_.clear();
    }
    objects_.clear();
    lists_.reset();
    retiredLists_.clear();
    componentsDirty_ = true;
}

}  // namespace velmora
