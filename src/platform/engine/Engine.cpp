#include "platform/engine/Engine.h"

#include <algorithm>
#include <atomic>
#include <random>

#include "platform/engine/Component.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/GizmoSink.h"

namespace velmora {

namespace {
// Catch-up limit after a long stall, so a slow frame cannot start a spiral of fixed steps.
constexpr int MaxFixedStepsPerFrame = 20;
constexpr double DueSlack = 1e-7;
}  // namespace

Engine::Engine(const ComponentRegistry& registry, Log& log, WallClock& wallClock)
    : registry_(registry),
      log_(log),
      wallClock_(wallClock),
      tasks_(time_, [this](const std::string& message) { log_.Error(message); }),
      scenes_(*this) {}

std::size_t Engine::NextServiceSlot() {
    static std::atomic<std::size_t> next{0};
    return next++;
}

Engine::~Engine() {
    tasks_.Clear();
    scenes_.Unload();
}

template <class F>
void Engine::Guarded(Component& component, const char* handler, F&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        log_.Error(component.typeName() + " on \"" + component.gameObject().name() + "\", " + handler + ": " +
                   error.what());
    }
}

void Engine::RunFrame(double deltaSeconds) {
    // Clocks: game time is the time at the start of this frame.
    if (time_.started_) {
        time_.time_ += deltaSeconds;
    } else {
        time_.started_ = true;
        time_.nextFixedTime_ = time_.time_;
        time_.smoothDeltaTime_ = static_cast<float>(deltaSeconds);
    }
    time_.deltaTime_ = static_cast<float>(deltaSeconds);
    time_.smoothDeltaTime_ += (time_.deltaTime_ - time_.smoothDeltaTime_) * 0.2f;

    for (auto& service : services_) service->BeforeFrame(*this);

    // 1. Pending scene activation, then creation handlers (by type order) and start handlers.
    scenes_.ActivatePending();
    Scene* scene = scenes_.activeScene();
    if (scene) CreateAndStart(*scene);

    // 2. Fixed steps of 0.02 s of game time, as many as have accrued.
    int steps = 0;
    while (time_.nextFixedTime_ <= time_.time_ + DueSlack && steps < MaxFixedStepsPerFrame) {
        time_.fixedTime_ = time_.nextFixedTime_;
        time_.nextFixedTime_ += Time::FixedDeltaTime;
        time_.inFixedStep_ = true;
        if (scene) {
            // The lists stay valid through the walk, also when a handler adds or removes components.
            const auto& lists = scene->componentLists();
            for (Component* component : lists.fixedUpdate)
                if (component->started_ && component->isActiveAndEnabled())
                    Guarded(*component, "fixed step", [&] { component->OnFixedUpdate(); });
        }
        time_.inFixedStep_ = false;
        for (auto& service : services_) service->AfterFixedStep(*this);
        ++steps;
    }
    if (steps == MaxFixedStepsPerFrame) time_.nextFixedTime_ = time_.time_ + Time::FixedDeltaTime;

    // 3. Every-frame handlers.
    if (scene) {
        const auto& lists = scene->componentLists();
        for (Component* component : lists.update)
            if (component->started_ && component->isActiveAndEnabled())
                Guarded(*component, "frame", [&] { component->OnUpdate(); });
    }

    // 4. Tasks waiting a frame or whose wait is due, then delayed calls.
    tasks_.RunPass();
    RunDelayedCalls();

    // 5. After all per-frame work.
    scene = scenes_.activeScene();
    if (scene) {
        const auto& lists = scene->componentLists();
        for (Component* component : lists.lateUpdate)
            if (component->started_ && component->isActiveAndEnabled())
                Guarded(*component, "late frame", [&] { component->OnLateUpdate(); });
    }

    // 6. GUI passes, one per GUI event.
    if (gui_ && scene) {
        int events = gui_->BeginFrame();
        for (int event = 0; event < events; ++event) {
            gui_->BeginEvent(event);
            const auto& lists = scene->componentLists();
            for (Component* component : lists.gui)
                if (component->started_ && component->isActiveAndEnabled())
                    Guarded(*component, "GUI", [&] { component->OnGui(); });
        }
        gui_->EndFrame();
    }

    for (auto& service : services_) service->AfterFrame(*this);
    if (scene) {
        scene->DestroyPending();
        scene->ReleaseRetiredLists();
    }
    ++time_.frameCount_;
}

void Engine::CreateAndStart(Scene& scene) {
    // Nothing was added, enabled or activated since the last look: no component waits for a handler.
    if (!scene.lifecyclePending_) return;
    scene.lifecyclePending_ = false;
    // Creation handlers: everything not yet created on active objects, lower type order first. A handler
    // may add objects or components; they are created in the next round of the same step.
    for (int round = 0; round < 8; ++round) {
        std::vector<Component*> toCreate;
        for (Component* component : scene.components())
            if (!component->created_ && component->gameObject().activeInHierarchy()) toCreate.push_back(component);
        if (toCreate.empty()) break;
        std::stable_sort(toCreate.begin(), toCreate.end(), [](const Component* a, const Component* b) {
            int orderA = a->type_ ? a->type_->creationOrder() : 0;
            int orderB = b->type_ ? b->type_->creationOrder() : 0;
            return orderA < orderB;
        });
        for (Component* component : toCreate) {
            component->created_ = true;
            Guarded(*component, "creation", [&] { component->OnCreate(); });
        }
    }
    const auto& lists = scene.componentLists();
    for (Component* component : lists.all) {
        if (component->created_ && !component->started_ && component->isActiveAndEnabled()) {
            component->started_ = true;
            Guarded(*component, "start", [&] { component->OnStart(); });
        }
    }
}

void Engine::SetPaused(bool paused) {
    paused_ = paused;
    for (auto& service : services_) service->OnPause(*this, paused);
    Scene* scene = scenes_.activeScene();
    if (!scene) return;
    const auto& lists = scene->componentLists();
    for (Component* component : lists.all)
        if (component->created_ && component->isActiveAndEnabled())
            Guarded(*component, "pause", [&] { component->OnPause(paused); });
}

void Engine::PassTime(double seconds) {
    if (seconds <= 0.0) return;
    time_.time_ += seconds;
    // No fixed steps catch up on a pause: the step schedule moves on with the clock.
    time_.nextFixedTime_ += seconds;
}

void Engine::InvokeLater(Component& component, const std::string& methodName, float delaySeconds) {
    const ComponentType* type = component.type();
    const std::function<void(Component&)>* method = type ? type->FindMethod(methodName) : nullptr;
    if (!method) {
        log_.Warning("delayed call: " + (type ? type->name() : std::string("component")) + " on \"" +
                     component.gameObject().name() + "\" has no method named \"" + methodName + "\"");
        return;
    }
    delayedCalls_.push_back({component.lifetime(), &component, method, time_.time_ + delaySeconds, time_.frameCount_});
}

void Engine::RunDelayedCalls() {
    if (delayedCalls_.empty()) return;
    std::vector<DelayedCall> due;
    for (auto it = delayedCalls_.begin(); it != delayedCalls_.end();) {
        if (it->owner.expired()) {
            it = delayedCalls_.erase(it);
        } else if (it->registeredFrame < time_.frameCount_ && time_.time_ + DueSlack >= it->dueTime) {
            due.push_back(*it);
            it = delayedCalls_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& call : due)
        if (!call.owner.expired()) Guarded(*call.component, "delayed call", [&] { (*call.method)(*call.component); });
}

void Engine::DrawGizmos(GizmoSink& sink, const GameObject* selected) {
    Scene* scene = scenes_.activeScene();
    if (!scene) return;
    const auto& lists = scene->componentLists();
    for (Component* component : lists.all)
        if (component->isActiveAndEnabled())
            Guarded(*component, "gizmos", [&] { component->OnDrawGizmos(sink, selected == &component->gameObject()); });
}

std::uint32_t Engine::NextRandomSeed() {
    if (seed_) return (*seed_)++;
    std::random_device device;
    return device() ^ static_cast<std::uint32_t>(wallClock_.Now().Ticks());
}

void Engine::RequestQuit(int exitCode, std::string reason) {
    if (!quitRequested_) {
        exitCode_ = exitCode;
        quitReason_ = std::move(reason);
    }
    quitRequested_ = true;
}

void Engine::OnSceneActivated(Scene& scene) {
    for (auto& service : services_) service->OnSceneActivated(*this, scene);
}

void Engine::OnSceneDestroying(Scene& scene) {
    for (auto& service : services_) service->OnSceneDestroying(*this, scene);
    delayedCalls_.clear();
}

}  // namespace velmora
