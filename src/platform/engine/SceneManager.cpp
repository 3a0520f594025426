/*
 * Scenes are built, at once or on a worker thread, and then held until ActivatePending swaps one
 * in. A build uses the document provided in memory under the name if there is one, otherwise a
 * scene file, and applies the overrides stored for that name. A worker hands its scene or error
 * over under the load's mutex and then sets built_ or failed_, which tell ActivatePending what to
 * do with the load.
 */
#include "platform/engine/SceneManager.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace velmora {

// The worker writes into this object through a raw pointer, so it has to end first; destroying a
// std::thread that is still joinable would also terminate the program.
AsyncSceneLoad::~AsyncSceneLoad() {
    if (worker_.joinable()) worker_.join();
}

std::string AsyncSceneLoad::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

SceneManager::SceneManager(Engine& engine) : engine_(engine) {}

SceneManager::~SceneManager() {
    // A caller may hold a load longer than this manager lives, so the load's own destructor could
    // join too late for workers that use the engine's registry by reference.
    for (auto& load : loads_)
        if (load->worker_.joinable()) load->worker_.join();
    Unload();
}

void SceneManager::SetOverrides(const std::string& sceneName, std::vector<SceneOverride> overrides) {
    overrides_[sceneName] = std::move(overrides);
}

std::vector<SceneOverride> SceneManager::OverridesFor(const std::string& sceneName) const {
    auto found = overrides_.find(sceneName);
    return found != overrides_.end() ? found->second : std::vector<SceneOverride>{};
}

// The name must come without "Scenes/", because Provided strips that prefix before the lookup.
// Providing a name again leaves a running build its old document, held through its own shared_ptr.
void SceneManager::ProvideScene(const std::string& sceneName, nlohmann::json document, std::string label) {
    provided_[sceneName] = {std::make_shared<const nlohmann::json>(std::move(document)), std::move(label)};
}

namespace {

// "Scenes/main_sceneWrk" and "main_sceneWrk" name the same scene.
std::string WithoutScenesPrefix(std::string_view nameOrPath) {
    std::string name(nameOrPath);
    return name.rfind("Scenes/", 0) == 0 ? name.substr(7) : name;
}

}  // namespace

const SceneManager::ProvidedScene* SceneManager::Provided(std::string_view nameOrPath) const {
    auto found = provided_.find(WithoutScenesPrefix(nameOrPath));
    return found != provided_.end() ? &found->second : nullptr;
}

void SceneManager::LoadScene(std::string_view nameOrPath) {
    if (const ProvidedScene* provided = Provided(nameOrPath)) {
        const std::string name = WithoutScenesPrefix(nameOrPath);
        // next_ is assigned only after the build succeeds, so an exception leaves an earlier
        // pending scene in place.
        next_ = BuildScene(*provided->document, name, provided->label, engine_.registry(), OverridesFor(name));
        return;
    }
    auto file = ResolveScenePath(nameOrPath);
    if (file.empty()) throw SceneError(std::string(nameOrPath) + ": no such scene");
    next_ = LoadSceneFile(file, engine_.registry(), OverridesFor(file.stem().string()));
}

std::shared_ptr<AsyncSceneLoad> SceneManager::LoadSceneAsync(std::string_view nameOrPath) {
    auto load = std::make_shared<AsyncSceneLoad>();
    load->sceneName_ = std::string(nameOrPath);
    // Listed before the name is resolved, so that ActivatePending also finds a load that fails
    // right below.
    loads_.push_back(load);
    const ComponentRegistry& registry = engine_.registry();
    std::function<std::unique_ptr<Scene>(const BuildProgress&)> build;
    if (const ProvidedScene* provided = Provided(nameOrPath)) {
        const std::string name = WithoutScenesPrefix(nameOrPath);
        // The document is shared with the building thread, not copied; nothing changes it.
        build = [document = provided->document, label = provided->label, name, overrides = OverridesFor(name),
                 &registry](const BuildProgress& progress) {
            return BuildScene(*document, name, label, registry, overrides, progress);
        };
    } else {
        auto file = ResolveScenePath(nameOrPath);
        if (file.empty()) {
            load->error_ = std::string(nameOrPath) + ": no such scene";
            load->failed_ = true;
            return load;
        }
        build = [file, overrides = OverridesFor(file.stem().string()), &registry](const BuildProgress& progress) {
            return LoadSceneFile(file, registry, overrides, progress);
        };
    }
    // The worker gets no shared_ptr to the load: were it the last owner, the destructor would run
    // on the worker and try to join itself.
    AsyncSceneLoad* raw = load.get();
    load->worker_ = std::thread([raw, build = std::move(build), signal = buildSignal_] {
        try {
            // 0.9 means "everything but the activation is done", so the build itself stays below it.
            auto scene = build([raw](float p) { raw->progress_.store(std::min(p, 0.89f)); });
            // Holding the signal's mutex while the flag changes keeps WaitWhileBuilding from
            // missing the wake-up between its check and its sleep.
            std::scoped_lock lock(raw->mutex_, signal->mutex);
            raw->scene_ = std::move(scene);
            raw->built_.store(true);
            raw->progress_.store(0.9f);
        } catch (const std::exception& error) {
            std::scoped_lock lock(raw->mutex_, signal->mutex);
            raw->error_ = error.what();
            raw->failed_.store(true);
        }
        signal->ended.notify_all();
    });
    return load;
}

bool SceneManager::buildingInBackground() const {
    for (const auto& load : loads_)
        if (!load->built_.load() && !load->failed_.load()) return true;
    return false;
}

bool SceneManager::WaitWhileBuilding(std::chrono::steady_clock::duration timeout) const {
    std::unique_lock lock(buildSignal_->mutex);
    return buildSignal_->ended.wait_for(lock, timeout, [this] { return !buildingInBackground(); });
}

void SceneManager::SetNextScene(std::unique_ptr<Scene> scene) { next_ = std::move(scene); }

bool SceneManager::ActivatePending() {
    std::unique_ptr<Scene> incoming = std::move(next_);
    std::shared_ptr<AsyncSceneLoad> activated;
    for (auto it = loads_.begin(); it != loads_.end();) {
        auto& load = *it;
        if (load->failed_.load()) {
            // The run ends with the message as its reason; whoever runs the engine shows it once.
            engine_.RequestQuit(1, load->error());
            if (load->worker_.joinable()) load->worker_.join();
            it = loads_.erase(it);
            continue;
        }
        // Takes at most one scene per call, and a scene from next_ goes first; other finished
        // loads stay listed for a later call.
        if (load->built_.load() && load->allow_.load() && !incoming) {
            // The worker stores progress 0.9 after built_, so without this join that late store
            // could overwrite the 1.0 set below.
            if (load->worker_.joinable()) load->worker_.join();
            {
                std::lock_guard lock(load->mutex_);
                incoming = std::move(load->scene_);
            }
            activated = load;
            it = loads_.erase(it);
            continue;
        }
        ++it;
    }
    if (!incoming) return false;
    Replace(std::move(incoming));
    if (activated) {
        activated->progress_.store(1.0f);
        activated->done_.store(true);
    }
    return true;
}

void SceneManager::Replace(std::unique_ptr<Scene> scene) {
    Unload();
    active_ = std::move(scene);
    active_->engine_ = &engine_;
    engine_.OnSceneActivated(*active_);
}

void SceneManager::Unload() {
    if (!active_) return;
    // The engine is told while active_ still points to the scene, which is destroyed only
    // afterwards.
    engine_.OnSceneDestroying(*active_);
    active_.reset();
}

}  // namespace velmora
