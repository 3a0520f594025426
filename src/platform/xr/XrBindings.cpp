/*
 * Holds a constant table that ties each control to input paths on four controller profiles, with
 * the names under which the controls become OpenXR actions. XrHeadset::CreateActions reads the
 * table through SuggestedBindings, groups the rows by profile and creates one action for each
 * control. A control may have several rows in a profile, as Back has for both hands, and then
 * either input drives the same action.
 */
#include "platform/xr/XrBindings.h"

namespace velmora {

namespace {

// A profile string must match the OpenXR path exactly, since the runtime knows a controller type
// by it. The simple controller has no stick or pad, so it gets no Recenter or Thumbstick row, and
// those two actions stay inactive on it.
constexpr std::string_view Simple = "/interaction_profiles/khr/simple_controller";
constexpr std::string_view Touch = "/interaction_profiles/oculus/touch_controller";
constexpr std::string_view Index = "/interaction_profiles/valve/index_controller";
constexpr std::string_view Vive = "/interaction_profiles/htc/vive_controller";

// Back is the menu button where a controller has one (the left Touch controller's; the right one's is the
// system's own), else B; the trigger is the right hand's; recentring is a click of the right stick or pad.
constexpr XrSuggestedBinding Bindings[] = {
    {Simple, XrControl::Back, "/user/hand/left/input/menu/click"},
    {Simple, XrControl::Back, "/user/hand/right/input/menu/click"},
    {Simple, XrControl::Trigger, "/user/hand/right/input/select/click"},
    {Simple, XrControl::HandPose, "/user/hand/left/input/grip/pose"},
    {Simple, XrControl::HandPose, "/user/hand/right/input/grip/pose"},

    {Touch, XrControl::Back, "/user/hand/left/input/menu/click"},
    {Touch, XrControl::Trigger, "/user/hand/right/input/trigger/value"},
    {Touch, XrControl::Recenter, "/user/hand/right/input/thumbstick/click"},
    {Touch, XrControl::Thumbstick, "/user/hand/right/input/thumbstick"},
    {Touch, XrControl::HandPose, "/user/hand/left/input/grip/pose"},
    {Touch, XrControl::HandPose, "/user/hand/right/input/grip/pose"},

    {Index, XrControl::Back, "/user/hand/left/input/b/click"},
    {Index, XrControl::Back, "/user/hand/right/input/b/click"},
    {Index, XrControl::Trigger, "/user/hand/right/input/trigger/click"},
    {Index, XrControl::Recenter, "/user/hand/right/input/thumbstick/click"},
    {Index, XrControl::Thumbstick, "/user/hand/right/input/thumbstick"},
    {Index, XrControl::HandPose, "/user/hand/left/input/grip/pose"},
    {Index, XrControl::HandPose, "/user/hand/right/input/grip/pose"},

    {Vive, XrControl::Back, "/user/hand/left/input/menu/click"},
    {Vive, XrControl::Back, "/user/hand/right/input/menu/click"},
    {Vive, XrControl::Trigger, "/user/hand/right/input/trigger/click"},
    {Vive, XrControl::Recenter, "/user/hand/right/input/trackpad/click"},
    {Vive, XrControl::Thumbstick, "/user/hand/right/input/trackpad"},
    {Vive, XrControl::HandPose, "/user/hand/left/input/grip/pose"},
    {Vive, XrControl::HandPose, "/user/hand/right/input/grip/pose"},
};

}  // namespace

// These become OpenXR action names, which must be unique within their action set and keep to
// lower-case letters, digits, '-', '_' and '.'. XrControlDescription gives the text a runtime may
// show to the user, so it is free of that limit.
std::string_view XrControlName(XrControl control) {
    switch (control) {
        case XrControl::Back:
            return "back";
        case XrControl::Trigger:
            return "trigger";
        case XrControl::Recenter:
            return "recenter";
        case XrControl::Thumbstick:
            return "thumbstick";
        case XrControl::HandPose:
            return "hand_pose";
    }
    return "?";
}

std::string_view XrControlDescription(XrControl control) {
    switch (control) {
        case XrControl::Back:
            return "Back";
        case XrControl::Trigger:
            return "Trigger";
        case XrControl::Recenter:
            return "Recentre";
        case XrControl::Thumbstick:
            return "Thumbstick";
        case XrControl::HandPose:
            return "Hand pose";
    }
    return "?";
}

// The span views a constant array with static storage, so it and the strings in it stay valid for
// the whole program.
std::span<const XrSuggestedBinding> SuggestedBindings() { return Bindings; }

}  // namespace velmora
