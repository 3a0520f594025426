#include "controls/CheckOVRBackButton.h"

#include "controls/ControlsEngine.h"
#include "platform/engine/Engine.h"
#include "platform/time/Culture.h"
#include "platform/vr/VrRuntime.h"

namespace velmora {

namespace {
// Shortest gap between two dialogs, and from the start of the application to the first one.
constexpr float MinimumDialogGapSeconds = 0.7f;
}  // namespace

void CheckOVRBackButton::Bind(Engine& engine) { ControlsEngine::Bind(engine); }

void CheckOVRBackButton::CheckBackButton() {
    if (backButtonFlag) return;
    VrRuntime* runtime = ControlsEngine::Runtime();
    if (!runtime || runtime->AllControlsAtRest()) return;
    // The order of the questions is kept as it is; the first true answer ends them.
    const bool seen = runtime->GetUp(VrButton::Back) || runtime->GetDown(VrButton::Back) ||
                      runtime->Get(VrButton::Back) || runtime->GetUp(VrButton::RawBack) ||
                      runtime->Get(VrButton::RawBack) || runtime->GetDown(VrButton::RawBack);
    if (seen) backButtonFlag = true;
}

void CheckOVRBackButton::UIConfirmQuit(std::string_view SceneName) {
    if (!backButtonFlag) return;
    backButtonFlag = false;
    Engine* engine = ControlsEngine::Current();
    if (!engine) return;
    engine->log().Write(" VelmoraDbg CheckOVRBackButton.UIConfirmQuit backButtonFlag=" + FormatBool(backButtonFlag) +
                        " - " + std::string(SceneName));
    const float now = engine->time().time();
    if (now - pauseTime > MinimumDialogGapSeconds) {
        if (VrRuntime* runtime = engine->GetService<VrRuntime>()) runtime->ShowQuitConfirmation();
        pauseTime = now;
    }
}

void CheckOVRBackButton::DropBackButtonFlag() {
    if (backButtonFlag) backButtonFlag = false;
}

void CheckOVRBackButton::ResetForTests() {
    backButtonFlag = false;
    pauseTime = 0.0f;
}

}  // namespace velmora
