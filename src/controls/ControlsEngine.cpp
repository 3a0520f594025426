/*
 * Holds one process-wide engine pointer and clears it through a service that the engine itself
 * owns.
 */
#include "controls/ControlsEngine.h"

#include <memory>

#include "platform/engine/Engine.h"
#include "platform/vr/VrRuntime.h"

namespace velmora {

namespace {

Engine* bound = nullptr;

// Owned by the bound engine: its destruction with the engine ends the binding.
class BindingRelease : public EngineService {
public:
    explicit BindingRelease(Engine& engine) : engine_(engine) {}
    ~BindingRelease() override {
        // Another engine may have been bound since, and its binding must outlive this one.
        if (bound == &engine_) bound = nullptr;
    }

private:
    Engine& engine_;
};

}  // namespace

void ControlsEngine::Bind(Engine& engine) {
    if (bound == &engine) return;
    bound = &engine;
    // Binding A, then B, then A again finds A's service in place, so no second one is added.
    if (!engine.GetService<BindingRelease>()) engine.AddService(std::make_unique<BindingRelease>(engine));
}

Engine* ControlsEngine::Current() { return bound; }

VrRuntime* ControlsEngine::Runtime() { return bound ? bound->GetService<VrRuntime>() : nullptr; }

void ControlsEngine::Unbind() { bound = nullptr; }

}  // namespace velmora
