#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/engine/Scene.h"
#include "platform/engine/SceneLoader.h"

namespace velmora {

class Engine;

/// A scene loading in the background. Its data is built on a worker thread; the scene becomes live on the
/// main thread at the start of the first frame after the build finished and activation is allowed.
class AsyncSceneLoad {
public:
    ~AsyncSceneLoad();
    /// 0..1; stays at 0.9 while activation is held once everything else is done; 1 when done.
    float progress() const { return progress_.load(); }
    /// The loaded scene has replaced the previous one.
    bool isDone() const { return done_.load(); }
    bool allowSceneActivation() const { return allow_.load(); }
    void SetAllowSceneActivation(bool allow) { allow_.store(allow); }
    /// The scene could not be loaded; `error()` says why.
    bool failed() const { return failed_.load(); }
    std::string error() const;
    const std::string& sceneName() const { return sceneName_; }

private:
    friend class SceneManager;
    std::string sceneName_;
    std::atomic<float> progress_{0.0f};
    std::atomic<bool> done_{false};
    std::atomic<bool> allow_{true};
    std::atomic<bool> built_{false};
    std::atomic<bool> failed_{false};
    mutable std::mutex mutex_;
    std::string error_;
    std::unique_ptr<Scene> scene_;
    std::thread worker_;
};

/// Loads scenes by name ("Scenes/main_sceneWrk") and keeps the active one. One scene is active at a time;
/// a loaded scene replaces it.
class SceneManager {
public:
    explicit SceneManager(Engine& engine);
    ~SceneManager();

    /// Values to override whenever the scene of this name is built (`--set`).
    void SetOverrides(const std::string& sceneName, std::vector<SceneOverride> overrides);
    /// A scene held in memory under a name ("main_sceneWrk"): loading that name (also as "Scenes/<name>")
    /// builds this document instead of the file; `label` names it in messages.
    void ProvideScene(const std::string& sceneName, nlohmann::json document, std::string label);
    /// Builds the scene now (throws SceneError); it replaces the active scene at the start of the next frame.
    void LoadScene(std::string_view nameOrPath);
    /// Starts building the scene on a worker thread. A name that resolves to no file fails the load. A failed
    /// load asks the engine to quit at the next frame with exit code 1 and its message as the quit reason.
    std::shared_ptr<AsyncSceneLoad> LoadSceneAsync(std::string_view nameOrPath);
    /// Makes a scene built elsewhere (tests, tools) the next active scene.
    void SetNextScene(std::unique_ptr<Scene> scene);

    Scene* activeScene() const { return active_.get(); }
    /// The active scene's name, or "" when there is none.
    std::string activeSceneName() const { return active_ ? active_->name() : std::string(); }

    /// True while a background load is still building its scene.
    bool buildingInBackground() const;
    /// Waits up to `timeout` for the background builds to end (built or failed); true when none is left.
    bool WaitWhileBuilding(std::chrono::steady_clock::duration timeout) const;
    /// Frame step 1: replaces the active scene with a pending one. Returns true when a scene became active.
    bool ActivatePending();
    /// Destroys the active scene (engine shutdown).
    void Unload();

private:
    struct ProvidedScene {
        std::shared_ptr<const nlohmann::json> document;
        std::string label;
    };
    const ProvidedScene* Provided(std::string_view nameOrPath) const;
    std::vector<SceneOverride> OverridesFor(const std::string& sceneName) const;
    void Replace(std::unique_ptr<Scene> scene);

    Engine& engine_;
    std::map<std::string, std::vector<SceneOverride>> overrides_;
    std::map<std::string, ProvidedScene> provided_;
    std::unique_ptr<Scene> active_;
    std::unique_ptr<Scene> next_;
    std::vector<std::shared_ptr<AsyncSceneLoad>> loads_;
    /// Told by each worker when its build ends, for WaitWhileBuilding; shared with the workers.
    struct BuildSignal {
        std::mutex mutex;
        std::condition_variable ended;
    };
    std::shared_ptr<BuildSignal> buildSignal_ = std::make_shared<BuildSignal>();
};

}  // namespace velmora
