#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/FrameLoop.h"

// What a program tells the window and headset faces and what they tell it back: plain values only, so that the
// program names them without the window system's, OpenSceneGraph's or OpenXR's headers (the faces themselves are
// in the faces module, Faces.h).

namespace velmora {

/// The smallest share of the window's size a scene may be drawn at (OsgSceneView::SetRenderScale).
inline constexpr float MinRenderScale = 0.5f;

/// How a window opens.
struct GlWindowOptions {
    std::string title = "Velmora Ride";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    /// Wait for the display's vertical blank when swapping (off for tests and benchmarks).
    bool vsync = true;
};

struct DesktopRunOptions {
    /// Most frames a second (0: as many as the machine draws, or the display's rate with vsync).
    float maxFramesPerSecond = 0.0f;
    /// Game times (seconds) at which to save a picture of the window, in any order.
    std::vector<double> screenshotTimes;
    /// Folder of the pictures ("screenshot-<seconds>s.png"); made when missing.
    std::filesystem::path screenshotDir = ".";
    /// Pauses of the application at game times, as on the headless runner.
    std::vector<ScheduledPause> pauses;
};

struct DesktopFaceOptions {
    GlWindowOptions window;
    DesktopRunOptions run;
    /// Give the engine the VR runtime's desktop face (keyboard, mouse and gamepad as the headset's controls).
    bool vrRuntime = true;
    /// Size the scene is drawn at, as a share of the window's (OsgSceneView::SetRenderScale).
    float renderScale = 1.0f;
};

/// What a window shows when a ride is over: a title, rows of a label and a value, and a line saying how to
/// close it.
struct EndScreen {
    std::string title;
    std::vector<std::pair<std::string, std::string>> rows;
    std::string hint;
};

/// What the runtime says about itself and its headset (for `velmora xr info` and the log).
struct XrHeadsetInfo {
    std::string runtimeName;
    /// "major.minor.patch".
    std::string runtimeVersion;
    std::string systemName;
    std::string viewConfiguration;
    std::uint32_t viewCount = 0;
    /// The runtime's recommended size of one eye's image, pixels.
    std::uint32_t recommendedWidth = 0;
    std::uint32_t recommendedHeight = 0;
    /// The runtime takes depth images beside the colour ones (XR_KHR_composition_layer_depth).
    bool depthOffered = false;
};

/// One action and the controller inputs the runtime bound it to ("/user/hand/left/input/menu/click").
struct XrBoundAction {
    std::string action;
    std::vector<std::string> sources;
};

/// What `velmora xr info` shows: the runtime and its headset, and with a session what the runtime bound.
struct XrHeadsetReport {
    XrHeadsetInfo info;
    /// The interaction profile in use, or "" while none is.
    std::string profile;
    std::vector<XrBoundAction> actions;
    /// Why there is no session to ask (no display for its OpenGL context, a refusal); "" when there was one.
    std::string noSession;
};

}  // namespace velmora
