#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/EngineService.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Task.h"
#include "platform/engine/Time.h"
#include "platform/log/Log.h"
#include "platform/time/DateTime.h"
#include "platform/time/WallClock.h"

namespace velmora {

class Component;
class ComponentRegistry;
class GizmoSink;

/// The engine: runs the active scene's components frame by frame in a fixed order, owns the clocks, the
/// task scheduler, the scene manager and the platform services. Single-threaded; only scene builds run on
/// worker threads.
class Engine {
public:
    /// The registry, log and wall clock must outlive the engine.
    Engine(const ComponentRegistry& registry, Log& log, WallClock& wallClock);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const Time& time() const { return time_; }
    Log& log() const { return log_; }
    WallClock& wallClock() const { return wallClock_; }
    /// Local wall-clock time now.
    DateTime Now() const { return wallClock_.Now(); }
    const ComponentRegistry& registry() const { return registry_; }
    TaskScheduler& tasks() { return tasks_; }
    SceneManager& scenes() { return scenes_; }
    Scene* activeScene() const { return scenes_.activeScene(); }

    /// Adds a service; the engine owns it and calls its hooks in the order added.
    template <class T>
    T& AddService(std::unique_ptr<T> service) {
        T& reference = *service;
        services_.push_back(std::move(service));
        serviceCache_.clear();
        return reference;
    }
    /// The first service of type T (or derived from it), or null. The answer is remembered per type until
    /// the next AddService, so asking every frame costs an array look-up, not a search of the services.
    template <class T>
    T* GetService() const {
        const std::size_t slot = ServiceSlot<T>();
        if (slot < serviceCache_.size() && serviceCache_[slot].known)
            return static_cast<T*>(serviceCache_[slot].service);
        T* found = nullptr;
        for (const auto& service : services_)
            if ((found = dynamic_cast<T*>(service.get()))) break;
        if (slot >= serviceCache_.size()) serviceCache_.resize(slot + 1);
        serviceCache_[slot] = {true, found};
        return found;
    }
    /// The GUI passes' event source; null (the default) runs no GUI passes.
    void SetGuiDriver(GuiDriver* driver) { gui_ = driver; }
    GuiDriver* guiDriver() const { return gui_; }

    /// Runs one frame of `deltaSeconds` (the first frame runs at game time 0).
    void RunFrame(double deltaSeconds);
    /// Pauses (true) or resumes (false) the application: the pause handler of every component.
    void SetPaused(bool paused);
    bool paused() const { return paused_; }
    /// Game time that passes while no frames run (a pause).
    void PassTime(double seconds);

    /// Calls a registered method of `component` by name after `delaySeconds` of game time.
    void InvokeLater(Component& component, const std::string& methodName, float delaySeconds);
    /// Editor drawing of every component's gizmos; `selected` marks the selected object.
    void DrawGizmos(GizmoSink& sink, const GameObject* selected = nullptr);
    /// Whether the application is running (as opposed to being edited).
    bool isPlaying() const { return playing_; }
    void SetPlaying(bool playing) { playing_ = playing; }

    /// Seeds for new random generators: from the clock unless a seed was set (then seed, seed+1, ...).
    std::uint32_t NextRandomSeed();
    void SetRandomSeed(std::uint32_t seed) { seed_ = seed; }

    /// Asks the program running the engine to stop after this frame.
    void RequestQuit(int exitCode = 0, std::string reason = {});
    bool quitRequested() const { return quitRequested_; }
    int exitCode() const { return exitCode_; }
    const std::string& quitReason() const { return quitReason_; }

    // Called by the scene manager.
    void OnSceneActivated(Scene& scene);
    void OnSceneDestroying(Scene& scene);

private:
    struct DelayedCall {
        std::weak_ptr<void> owner;
        Component* component;
        const std::function<void(Component&)>* method;
        double dueTime;
        std::uint64_t registeredFrame;
    };
    struct CachedService {
        bool known = false;
        void* service = nullptr;
    };
    /// A small number of its own for every type that GetService is asked for.
    static std::size_t NextServiceSlot();
    template <class T>
    static std::size_t ServiceSlot() {
        static const std::size_t slot = NextServiceSlot();
        return slot;
    }
    /// Calls a handler, logging instead of letting an exception leave the frame.
    template <class F>
    void Guarded(Component& component, const char* handler, F&& call);
    void CreateAndStart(Scene& scene);
    void RunDelayedCalls();

    const ComponentRegistry& registry_;
    Log& log_;
    WallClock& wallClock_;
    Time time_;
    TaskScheduler tasks_;
    std::vector<std::unique_ptr<EngineService>> services_;
    mutable std::vector<CachedService> serviceCache_;
    SceneManager scenes_;
    GuiDriver* gui_ = nullptr;
    std::vector<DelayedCall> delayedCalls_;
    bool paused_ = false;
    bool playing_ = true;
    std::optional<std::uint32_t> seed_;
    bool quitRequested_ = false;
    int exitCode_ = 0;
    std::string quitReason_;
};

}  // namespace velmora
