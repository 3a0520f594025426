#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneLoader.h"
#include "platform/log/Log.h"
#include "platform/log/MemoryLogSink.h"
#include "platform/time/WallClock.h"

namespace velmora::test {

/// A headless engine for tests: a registry (every component type unless one is given), a log that keeps
/// its lines, a simulated wall clock starting at `start`, and a runner at `fps` frames a second.
class EngineFixture {
public:
    explicit EngineFixture(DateTime start = DateTime(2024, 5, 1, 10, 0, 0), float fps = 72.0f,
                           const ComponentRegistry* registry = nullptr);
    ~EngineFixture();

    /// Builds a scene from JSON text (throws SceneError) and makes it the next active scene; the next
    /// frame creates and starts it.
    Scene& LoadJson(const std::string& json, const std::string& name = "test");
    /// An empty scene, active from the next frame, for building objects in code.
    Scene& EmptyScene(const std::string& name = "test");
    /// Runs one frame.
    void Frame() { runner.Step(); }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) runner.Step();
    }
    void RunFor(double seconds) { runner.RunFor(seconds); }
    /// The active scene (after a frame).
    Scene& scene() { return *engine->activeScene(); }
    bool LogContains(const std::string& text) const { return memory->Contains(text); }

    const ComponentRegistry& registry;
    Log log;
    std::shared_ptr<MemoryLogSink> memory;
    SimulatedWallClock clock;
    std::unique_ptr<Engine> engine;
    HeadlessRunner runner;

private:
    Scene* pending_ = nullptr;
};

}  // namespace velmora::test
