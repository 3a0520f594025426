#pragma once

#include <memory>
#include <string>

#include "platform/engine/Task.h"

namespace velmora {

class ComponentType;
class Engine;
class GameObject;
class GizmoSink;
class Scene;
class Transform;

/// Base of every component: behaviour attached to a game object and called by the engine at fixed moments.
/// Public fields that the scene sets are the configuration; the constructor gives the defaults and must
/// not touch the engine (scenes are built on a loading thread). Owned by its game object.
class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    Scene& scene() const;
    /// The engine running the scene; valid from the creation handler on.
    Engine& engine() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    /// Enabled, and its object active in the hierarchy.
    bool isActiveAndEnabled() const;
    /// The registered type name ("BigWaypointCircuit"), or "" for an unregistered type.
    const std::string& typeName() const;
    const ComponentType* type() const { return type_; }

    template <class T>
    T* GetComponent() const;

    /// Starts a task owned by this component; its first step runs now. It is never resumed after the
    /// component is destroyed.
    TaskHandle StartTask(Task task);
    /// Calls the registered parameterless method `methodName` of this component after `delaySeconds` of
    /// game time. A name the type does not have gives one log line and no call.
    void Invoke(const std::string& methodName, float delaySeconds);

    // Engine-called handlers.
    /// Once, when the component is created (all creation handlers of a scene run before any start handler).
    virtual void OnCreate() {}
    /// Once, before the component's first frame.
    virtual void OnStart() {}
    /// Every frame.
    virtual void OnUpdate() {}
    /// Every frame, after all per-frame work and tasks.
    virtual void OnLateUpdate() {}
    /// At every fixed step of 0.02 s of game time.
    virtual void OnFixedUpdate() {}
    /// When another collider has entered a trigger collider of this object (or this object's collider
    /// entered a trigger). `other` is the other object's collider component.
    virtual void OnTriggerEnter(Component& other) { (void)other; }
    /// When the application is paused (true) or resumed (false).
    virtual void OnPause(bool paused) { (void)paused; }
    /// Once per GUI event, several times a frame.
    virtual void OnGui() {}
    /// Editor only: draw gizmos into the sink.
    virtual void OnDrawGizmos(GizmoSink& gizmos, bool selected) {
        (void)gizmos;
        (void)selected;
    }
    /// Before the component is destroyed.
    virtual void OnDestroy() {}
    /// On the loading thread, after the scene's values are set: heavy preparation (meshes, tables) that
    /// must not touch the engine or other objects.
    virtual void OnLoad() {}

    /// Lifetime token: expires when the component is destroyed (tasks and delayed calls hold it weakly).
    std::weak_ptr<void> lifetime() const { return alive_; }

private:
    friend class GameObject;
    friend class Scene;
    friend class Engine;
    friend class ComponentType;
    GameObject* owner_ = nullptr;
    const ComponentType* type_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace velmora

#include "platform/engine/GameObject.h"

namespace velmora {
template <class T>
T* Component::GetComponent() const {
    return owner_->GetComponent<T>();
}
}  // namespace velmora
