#pragma once

#include <memory>

#include "platform/sdl/GlWindow.h"
#include "platform/xr/XrHeadset.h"
#include "platform/xr/XrRunner.h"

namespace velmora {

class OsgSceneView;
class XrVrRuntime;

/// The engine's headset face in one piece: the window (its OpenGL context draws the eyes, and it mirrors the
/// left one), the OpenXR session on it, the scene drawn with OpenSceneGraph, the VR runtime's headset face (an
/// engine service) and the headset's frame loop. Make it after the engine and destroy it before the engine.
/// Throws std::runtime_error when no window opens and XrError when the runtime refuses the session.
class XrFace {
public:
    /// Takes over `headset` (made first, to find out whether there is one).
    XrFace(Engine& engine, SimulatedWallClock& clock, std::unique_ptr<XrHeadset> headset,
           const GlWindowOptions& window);
    ~XrFace();
    XrFace(const XrFace&) = delete;
    XrFace& operator=(const XrFace&) = delete;

    GlWindow& window() { return *window_; }
    OsgSceneView& view() { return *view_; }
    XrHeadset& headset() { return *headset_; }
    /// The VR runtime's headset face (owned by the engine).
    XrVrRuntime& vr() { return *vr_; }
    XrRunner& runner() { return *runner_; }

private:
    std::unique_ptr<GlWindow> window_;
    std::unique_ptr<XrHeadset> headset_;
    std::unique_ptr<OsgSceneView> view_;
    XrVrRuntime* vr_ = nullptr;
    std::unique_ptr<XrRunner> runner_;
};

}  // namespace velmora
