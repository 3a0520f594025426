#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/vr/VrButton.h"

namespace velmora {

/// Turns a press of the right index trigger into the quit-confirmation dialog or a return to a scene of the
/// process-wide scene stack, which records the scene active each time a `TriggerOVR` is created with a headset
/// present. Disables itself when no headset is present.
class TriggerOVR : public Component {
public:
    /// What a short press does (scene setting `shortPressHandler`).
    enum class eHandler { ShowConfirmQuit = 0, RetreatOneLevel = 1 };
    enum class eBackButtonAction { NONE = 0, SHORT_PRESS = 1 };

    TriggerOVR();

    /// Action chosen in the scene.
    eHandler shortPressHandler = eHandler::ShowConfirmQuit;
    /// Called on a short press when set; a true result then shows the quit dialog. Not a scene setting.
    std::function<bool()> OnShortPress;

    /// SHORT_PRESS when the button `inputCode` of the active controller went down this frame.
    eBackButtonAction HandleBackButtonState() const;
    /// Writes "[PlatformUI-ConfirmQuit] Showing @ <game time>" to the log and asks for the quit dialog, with no
    /// rate limit.
    void ShowConfirmQuitMenu();
    /// Pops the top scene name and loads that scene (it replaces the active scene at the next frame); returns
    /// false. With fewer than two names on the stack it changes nothing and returns true: the caller then
    /// shows the quit dialog. Uses the engine bound in `ControlsEngine`.
    static bool RetreatOneLevel();

    /// The scene stack, bottom first.
    static const std::vector<std::string>& sceneStackForTests() { return sceneStack; }
    /// Empties the scene stack.
    static void ResetForTests() { sceneStack.clear(); }

    void OnCreate() override;
    void OnUpdate() override;

private:
    /// The button whose press counts as a short press; fixed by the constructor.
    VrButton inputCode;
    /// Names of the scenes entered, most recent last. Shared by every TriggerOVR, kept for the whole run.
    static inline std::vector<std::string> sceneStack;
};

}  // namespace velmora
