#include "loading/TestScene.h"

#include "platform/mpv/AudioSource.h"
#include "platform/vr/VrRuntime.h"

namespace velmora {

void TestScene::OnCreate() {
    // The clip and its settings come from the scene.
    audioSrc = GetComponent<AudioSource>();
    if (audioSrc) audioSrc->Play();
}

void TestScene::OnStart() { StartTask(LoadingTask()); }

void TestScene::RefreshInput() {
    if (auto* runtime = engine().GetService<VrRuntime>()) runtime->Update();
}

Task TestScene::LoadingTask() {
    RefreshInput();
    asyncLoad_ = engine().scenes().LoadSceneAsync(scenePath);
    // Held before the engine's next frame could activate it: activation only happens on this thread.
    asyncLoad_->SetAllowSceneActivation(false);
    co_await WatchLoad(asyncLoad_);
}

}  // namespace velmora
