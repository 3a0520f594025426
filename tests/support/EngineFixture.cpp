/*
 * Wires a headless engine to a simulated clock and an in-memory log, and hands it scenes that are
 * empty or built from JSON.
 */
#include "support/EngineFixture.h"

#include "system/AllComponents.h"

namespace velmora::test {

EngineFixture::EngineFixture(DateTime start, float fps, const ComponentRegistry* customRegistry)
    : registry(customRegistry ? *customRegistry : AllComponents()),
      memory(std::make_shared<MemoryLogSink>()),
      clock(start),
      engine(std::make_unique<Engine>(registry, log, clock)),
      runner(*engine, clock, HeadlessRunOptions{fps, false, {}}) {
    log.AddSink(memory);
}

// Destroys the engine first, while the log and clock it was built with still exist.
EngineFixture::~EngineFixture() { engine.reset(); }

Scene& EngineFixture::LoadJson(const std::string& json, const std::string& name) {
    auto scene = BuildScene(nlohmann::json::parse(json), name, name + ".json", registry);
    // Taken before the move, after which the local pointer can no longer be used to reach the
    // scene.
    Scene& reference = *scene;
    engine->scenes().SetNextScene(std::move(scene));
    return reference;
}

Scene& EngineFixture::EmptyScene(const std::string& name) {
    auto scene = std::make_unique<Scene>(name, "", &registry);
    Scene& reference = *scene;
    engine->scenes().SetNextScene(std::move(scene));
    return reference;
}

}  // namespace velmora::test
