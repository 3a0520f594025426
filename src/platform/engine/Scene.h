#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/GameObject.h"

namespace velmora {

class ComponentRegistry;
class Engine;

/// The objects of one loaded scene. Built on a loading thread, then handed to the engine, which owns it.
class Scene {
public:
    Scene(std::string name, std::string path, const ComponentRegistry* registry);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    /// The scene's name ("main_sceneWrk").
    const std::string& name() const { return name_; }
    /// The file it was loaded from, or "" for a scene built in code.
    const std::string& path() const { return path_; }
    /// The engine running it; null while it is still being built.
    Engine* engine() const { return engine_; }
    const ComponentRegistry* registry() const { return registry_; }

    /// A new object at the scene's root, owned by the scene.
    GameObject& CreateObject(std::string name);
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

    /// The first object with this name, or null.
    GameObject* Find(std::string_view name) const;
    /// The first active object with this tag, or null.
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindAllWithTag(std::string_view tag) const;

    /// Every component of type T on active objects, in scene order.
    template <class T>
    std::vector<T*> FindComponents(bool includeInactive = false) const {
        std::vector<T*> result;
        for (const auto& object : objects_) {
            if (!includeInactive && !object->activeInHierarchy()) continue;
            for (T* component : object->GetComponents<T>()) result.push_back(component);
        }
        return result;
    }
    template <class T>
    T* FindComponent() const {
        auto all = FindComponents<T>();
        return all.empty() ? nullptr : all.front();
    }

    /// Destroys the object and its children at the end of the frame.
    void Destroy(GameObject& object);
    /// The components of the scene in scene order, as of the last change: all of them, and those whose type
    /// has each of the frame's handlers (a type without its own OnUpdate is never called for it).
    struct ComponentLists {
        std::vector<Component*> all;
        std::vector<Component*> update;
        std::vector<Component*> fixedUpdate;
        std::vector<Component*> lateUpdate;
        std::vector<Component*> gui;
    };
    /// The lists, rebuilt only after a component or object was added or removed. A change while a caller walks
    /// them builds new lists and keeps these until the end of the frame (ReleaseRetiredLists), so a walk in a
    /// frame never sees its list change or go.
    const ComponentLists& componentLists();
    /// Every component in scene order, as of the last change.
    const std::vector<Component*>& components() { return componentLists().all; }
    /// Frees the lists replaced during the frame; called by the engine when no walk is under way.
    void ReleaseRetiredLists() { retiredLists_.clear(); }
    void MarkComponentsChanged() {
        componentsDirty_ = true;
        lifecyclePending_ = true;
    }
    /// Some component may be waiting for its creation or start handler (added, enabled or activated).
    void MarkLifecyclePending() { lifecyclePending_ = true; }

private:
    friend class Engine;
    friend class SceneManager;
    void DestroyPending();
    void DestroyAll();

    std::string name_;
    std::string path_;
    const ComponentRegistry* registry_;
    Engine* engine_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> pendingDestroy_;
    std::unique_ptr<ComponentLists> lists_;
    std::vector<std::unique_ptr<ComponentLists>> retiredLists_;
    bool componentsDirty_ = true;
    bool lifecyclePending_ = true;
};

}  // namespace velmora
