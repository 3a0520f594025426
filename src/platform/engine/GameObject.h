#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Transform.h"

namespace velmora {

class Component;
class Scene;

/// Engine layer numbers that the engine itself gives meaning to.
namespace Layers {
inline constexpr int Default = 0;
/// Colliders on this layer are left out of ray casts with the default mask.
inline constexpr int IgnoreRaycast = 2;
inline constexpr int Water = 4;
inline constexpr int UI = 5;
inline constexpr int Count = 32;
}  // namespace Layers

/// A named object of a scene with a transform and components. Owned by its scene.
class GameObject {
public:
    GameObject(Scene* scene, std::string name);
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(const std::string& tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }

    /// Own active flag.
    bool activeSelf() const { return active_; }
    /// Active, and every ancestor active. Kept up to date by SetActive and re-parenting, so asking costs
    /// no walk up the hierarchy.
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    /// Recomputes activeInHierarchy for this object and its descendants (after a change of the active flag
    /// or of the parent).
    void RefreshActiveInHierarchy();

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene& scene() const { return *scene_; }

    /// Adds a component; it is created and started by the engine at the next frame.
    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& reference = *component;
        Attach(std::move(component));
        return reference;
    }
    /// Attaches a component built elsewhere (the scene loader).
    Component& Attach(std::unique_ptr<Component> component);

    template <class T>
    T* GetComponent() const {
        for (const auto& component : components_)
            if (auto* typed = dynamic_cast<T*>(component.get())) return typed;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> result;
        for (const auto& component : components_)
            if (auto* typed = dynamic_cast<T*>(component.get())) result.push_back(typed);
        return result;
    }
    /// The first component whose registered type name is `typeName`.
    Component* GetComponentByTypeName(const std::string& typeName) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class Scene;
    friend class Component;
    Scene* scene_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = Layers::Default;
    bool active_ = true;
    bool activeInHierarchy_ = true;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace velmora
