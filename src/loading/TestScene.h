#pragma once

#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneManager.h"
#include "platform/time/Culture.h"

namespace velmora {

class AudioSource;
class GameObject;
class RadioPlayer;

/// The start-up scene's loader: plays the start-up sound when created and, when the scene starts, loads the
/// ride scene in the background, holding its activation until the load reports 0.9, then letting it replace
/// the start-up scene. It neither shows nor hides anything while loading and hands nothing to the ride scene.
///
/// A ride scene that cannot be loaded (missing file, refused content) ends the loading task at its next poll;
/// the engine itself logs the error and asks the program to quit with it, so the start-up scene never waits
/// for a load that cannot finish.
class TestScene : public Component {
public:
    /// The ride scene, as the scene manager names it.
    static constexpr const char* RideScenePath = "Scenes/main_sceneWrk";
    /// Progress at which the held activation is allowed (a held load stops at 0.9 once everything else is done).
    static constexpr float ActivationThreshold = 0.9f;
    /// Game seconds between two looks at the load.
    static constexpr float PollSeconds = 0.5f;

    /// Scene content the loader's logic does not read.
    GameObject* dirLight = nullptr;
    GameObject* mainCamera = nullptr;
    GameObject* bikesprite = nullptr;
    GameObject* textSprite = nullptr;
    GameObject* onlineCheck = nullptr;
    RadioPlayer* radioPlayer = nullptr;
    /// Scene to load: a scene name or a path to a scene file. Defaults to the ride scene; tests point it elsewhere.
    std::string scenePath = RideScenePath;

    /// Whether a load at `progress` (0..1) may be activated: at the threshold or above.
    static bool ActivationAllowed(float progress) { return progress >= ActivationThreshold; }

    /// The engine's handle of the load started at scene start, or null before that.
    const std::shared_ptr<AsyncSceneLoad>& asyncLoad() const { return asyncLoad_; }
    /// The audio source found on this object when created (null when there is none).
    AudioSource* audioSource() const { return audioSrc; }

    /// Finds the audio source on this object and starts it.
    void OnCreate() override;
    /// Starts the loading task.
    void OnStart() override;

    /// Steps 3 to 6 of the loading task over a load handle with `progress()`, `isDone()`, `failed()` and
    /// `SetAllowSceneActivation(bool)` (the engine's `AsyncSceneLoad` in the running program). Waits in 0.5 s
    /// polls until activation may be allowed, allows it, then logs one line per poll until the load is done.
    /// Ends early when the load fails.
    template <class Load>
    Task WatchLoad(std::shared_ptr<Load> load);

private:
    /// The whole loading task: input refresh, start of the load with activation held, then `WatchLoad`.
    Task LoadingTask();
    /// Asks the VR runtime (when there is one) for its per-frame input refresh.
    void RefreshInput();

    AudioSource* audioSrc = nullptr;
    std::shared_ptr<AsyncSceneLoad> asyncLoad_;
};

template <class Load>
Task TestScene::WatchLoad(std::shared_ptr<Load> load) {
    // The first look is in the frame the load was started; a load already far enough waits for nothing.
    while (!ActivationAllowed(load->progress())) {
        if (load->failed()) co_return;
        co_await WaitForSeconds{PollSeconds};
    }
    load->SetAllowSceneActivation(true);
    // Normally the ride scene replaces this one at the next frame and the task ends with its component.
    while (!load->isDone()) {
        if (load->failed()) co_return;
        engine().log().Write(" VelmoraDbg TestScene while (!asyncLoad.isDone) isDone=" + FormatBool(load->isDone()) +
                             " progress=" + Culture::Current().FormatFloat(load->progress()) +
                             " time=" + Culture::Current().FormatFloat(engine().time().time()));
        co_await WaitForSeconds{PollSeconds};
    }
}

}  // namespace velmora
