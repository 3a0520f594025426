#pragma once

#include <openxr/openxr.h>

#include <array>
#include <cstdint>

#include "platform/engine/Engine.h"
#include "platform/engine/FrameLoop.h"
#include "platform/osg/OsgSceneView.h"
#include "platform/time/WallClock.h"

namespace velmora {

class GlWindow;
class XrHeadset;
class XrVrRuntime;

/// Where a headset frame's time went, seconds, summed since the runner started.
struct XrFrameTimes {
    std::uint64_t frames = 0;
    /// Frames whose two eyes were drawn and handed to the runtime.
    std::uint64_t submitted = 0;
    double components = 0.0;  // Engine::RunFrame
    double draw = 0.0;        // mirroring the object model and drawing both eyes and the window's mirror
};

/// The headset's frame loop. Each pass: the runtime's events (which begin and end the session), xrWaitFrame for
/// the next display time, the controllers, one engine frame whose frame time is the time between two display
/// times, the head pose onto the main camera, both eyes drawn into the runtime's swapchains and the left one
/// mirrored in the window, xrEndFrame.
///
/// The ride starts when the session first has the rider's focus. Losing focus (the runtime's own menu, the
/// headset taken off) pauses the application as a pause does on the other faces, and so does the open quit
/// dialog; focus back resumes it, the time in between passing as game time without frames. The headset keeps
/// being drawn meanwhile. When the session ends the engine is asked to quit: exit code 0 with reason "quit
/// confirmed" after the rider's yes, 0 when the runtime ended it, 1 when the headset was lost.
class XrRunner : public FrameLoop {
public:
    /// None of the references is owned; all must outlive the runner.
    XrRunner(Engine& engine, SimulatedWallClock& clock, GlWindow& window, OsgSceneView& view, XrHeadset& headset,
             XrVrRuntime& vr);

    void Step() override;
    /// Ends a session that is still running the proper way (xrRequestExitSession, then the runtime's states down
    /// to exiting), showing nothing meanwhile; gives up after `maxFrames` headset frames.
    void EndSession(int maxFrames = 1000);

    /// The application is paused (not focused, or the quit dialog open).
    bool paused() const { return paused_; }
    const XrFrameTimes& frameTimes() const { return times_; }
    /// The runtime's clock at the last frame, seconds since the first frame of the session (0 before it).
    double headsetSeconds() const;

private:
    void Frame();
    void RunEngineFrame(double dt);
    void Finish();

    GlWindow& window_;
    OsgSceneView& view_;
    XrHeadset& headset_;
    XrVrRuntime& vr_;
    bool started_ = false;
    bool paused_ = false;
    XrTime lastFrameTime_ = 0;
    XrTime firstDisplayTime_ = 0;
    XrTime lastDisplayTime_ = 0;
    std::array<EyeView, 2> eyeViews_{};
    XrFrameTimes times_;
};

}  // namespace velmora
