#pragma once

#include <memory>

#include "platform/faces/FaceOptions.h"
#include "platform/sdl/DesktopRunner.h"
#include "platform/sdl/GlWindow.h"

namespace velmora {

class OsgSceneView;
class ImGuiLayer;
class DesktopVrRuntime;

/// The engine's desktop face in one piece: the window, the scene drawn with OpenSceneGraph, the 2D GUI on Dear
/// ImGui, the VR runtime's desktop face (an engine service) and the frame loop. Make it after the engine and
/// destroy it before the engine. Throws std::runtime_error when no window can be opened.
class DesktopFace {
public:
    DesktopFace(Engine& engine, SimulatedWallClock& clock, const DesktopFaceOptions& options);
    ~DesktopFace();
    DesktopFace(const DesktopFace&) = delete;
    DesktopFace& operator=(const DesktopFace&) = delete;

    GlWindow& window() { return *window_; }
    OsgSceneView& view() { return *view_; }
    ImGuiLayer& gui() { return *gui_; }
    DesktopRunner& runner() { return *runner_; }
    /// The VR runtime's desktop face (owned by the engine), or null without one.
    DesktopVrRuntime* vr() { return vr_; }

private:
    std::unique_ptr<GlWindow> window_;
    std::unique_ptr<OsgSceneView> view_;
    std::unique_ptr<ImGuiLayer> gui_;
    DesktopVrRuntime* vr_ = nullptr;
    std::unique_ptr<DesktopRunner> runner_;
};

}  // namespace velmora
