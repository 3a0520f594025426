#pragma once

#include <span>
#include <string_view>

namespace velmora {

/// The controls the ride reads from the headset's controllers, each one OpenXR action.
enum class XrControl {
    /// The Back button (boolean): opens the quit confirmation; answers no in the quit dialog.
    Back,
    /// The right index trigger (boolean): the trigger hook; answers yes in the quit dialog.
    Trigger,
    /// Recentres the view on the rider's head (boolean).
    Recenter,
    /// The right thumbstick (two axes; a trackpad on the Vive).
    Thumbstick,
    /// Where each hand's controller is (pose, both hands).
    HandPose,
};
inline constexpr int XrControlCount = 5;

/// The action's name ("back", "trigger", "recenter", "thumbstick", "hand_pose") and its localised name.
std::string_view XrControlName(XrControl control);
std::string_view XrControlDescription(XrControl control);

/// One suggested binding: on controllers of `profile`, `control` reads `path`.
struct XrSuggestedBinding {
    std::string_view profile;
    XrControl control;
    std::string_view path;
};

/// The bindings suggested to the runtime for the common interaction profiles: the Khronos simple controller,
/// Oculus Touch, Valve Index and HTC Vive. The runtime picks those of the controllers in the rider's hands.
std::span<const XrSuggestedBinding> SuggestedBindings();

}  // namespace velmora
