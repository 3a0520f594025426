/*
 * Gives the registry a name for each start-up component and, for `TestScene`, binds field names to
 * members through member pointers. The names are plain strings, so renaming a C++ member leaves
 * its registered name as it was.
 */
#include "loading/LoadingComponents.h"

#include "loading/Frame03.h"
#include "loading/ProgressBar.h"
#include "loading/TestScene.h"
#include "platform/mpv/RadioPlayer.h"

namespace velmora {

void RegisterLoadingComponents(ComponentRegistry& registry) {
    registry.Register<TestScene>("TestScene")
        .Field("dirLight", &TestScene::dirLight)
        .Field("mainCamera", &TestScene::mainCamera)
        .Field("bikesprite", &TestScene::bikesprite)
        .Field("textSprite", &TestScene::textSprite)
        .Field("onlineCheck", &TestScene::onlineCheck)
        .Field("radioPlayer", &TestScene::radioPlayer)
        .Field("scenePath", &TestScene::scenePath);
    // No scene settings: their values come only from their behaviour.
    registry.Register<ProgressBar>("ProgressBar");
    registry.Register<Frame03>("Frame03");
}

}  // namespace velmora
