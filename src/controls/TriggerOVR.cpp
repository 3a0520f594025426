/*
 * Turns a trigger press into the quit dialog, either directly or when the OnShortPress callback
 * returns true. OnCreate prepares this: it binds the engine that the static RetreatOneLevel needs,
 * installs the chosen callback and records the active scene on the shared stack.
 */
#include "controls/TriggerOVR.h"

#include <exception>

#include "controls/ControlsEngine.h"
#include "platform/engine/Engine.h"
#include "platform/time/Culture.h"
#include "platform/vr/VrRuntime.h"

namespace velmora {

TriggerOVR::TriggerOVR() : inputCode(VrButton::RawRightIndexTrigger) {}

void TriggerOVR::OnCreate() {
    ControlsEngine::Bind(engine());
    // A callback already set in code takes precedence over the scene's choice.
    if (shortPressHandler == eHandler::RetreatOneLevel && !OnShortPress) OnShortPress = &TriggerOVR::RetreatOneLevel;
    const VrRuntime* runtime = engine().GetService<VrRuntime>();
    if (!runtime || !runtime->isHeadsetPresent()) {
        SetEnabled(false);
        return;
    }
    sceneStack.push_back(engine().scenes().activeSceneName());
}

void TriggerOVR::OnUpdate() {
    if (HandleBackButtonState() != eBackButtonAction::SHORT_PRESS) return;
    if (!OnShortPress) {
        ShowConfirmQuitMenu();
        return;
    }
    if (OnShortPress()) ShowConfirmQuitMenu();
}

TriggerOVR::eBackButtonAction TriggerOVR::HandleBackButtonState() const {
    const VrRuntime* runtime = engine().GetService<VrRuntime>();
    // Without a runtime the answer is NONE, so OnUpdate does nothing.
    return runtime && runtime->GetDown(inputCode) ? eBackButtonAction::SHORT_PRESS : eBackButtonAction::NONE;
}

void TriggerOVR::ShowConfirmQuitMenu() {
    engine().log().Write("[PlatformUI-ConfirmQuit] Showing @ " +
                         Culture::Current().FormatFloat(engine().time().time()));
    if (auto* runtime = engine().GetService<VrRuntime>()) runtime->ShowQuitConfirmation();
}

bool TriggerOVR::RetreatOneLevel() {
    // This also covers an empty stack, so back() below has an element to read.
    if (sceneStack.size() < 2) return true;
    // A copy, because pop_back destroys the stored string.
    const std::string name = sceneStack.back();
    sceneStack.pop_back();
    Engine* engine = ControlsEngine::Current();
    if (!engine) return false;
    try {
        engine->scenes().LoadScene(name);
    } catch (const std::exception& error) {
        // The name was recorded from a scene that was active, so this means its file went away.
        engine->log().Error("TriggerOVR.RetreatOneLevel: " + std::string(error.what()));
    }
    // A load that threw ends here too: it is logged, and false keeps the dialog closed.
    return false;
}

}  // namespace velmora
