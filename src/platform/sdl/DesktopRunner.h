#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/FrameLoop.h"
#include "platform/faces/FaceOptions.h"
#include "platform/time/WallClock.h"

union SDL_Event;

namespace velmora {

class GlWindow;
class OsgSceneView;
class ImGuiLayer;
class DesktopVrRuntime;
class Screen;

/// Where a frame's time went, seconds, summed since the runner started (for the frame-rate benchmark).
struct DesktopFrameTimes {
    std::uint64_t frames = 0;
    double components = 0.0;  // Engine::RunFrame: every component handler and service
    double sync = 0.0;        // mirroring the object model into the scene graph
    double draw = 0.0;        // drawing the scene graph, the 2D GUI and the overlay
    double present = 0.0;     // swapping (and waiting for the display)
};

/// The desktop frame loop: a real clock, a window that draws the active scene after every frame, and the
/// window's events routed to the quit overlay, the 2D GUI and the VR runtime's desktop face.
///
/// Frame time is the real time since the last frame (at most 0.25 s, so a stall does not throw the bike down
/// the road). The wall clock reads its start plus the game time. Losing focus or being minimised pauses the
/// application (the components' pause handler with true), as does the open quit overlay; coming back resumes it,
/// and the game time of the pause passes without frames. Closing the window asks the engine to quit; a window
/// destroyed by another program asks it to quit with exit code 1.
class DesktopRunner : public FrameLoop {
public:
    /// `vr` may be null (a screen without a headset, such as the country screen). None of the references is owned.
    DesktopRunner(Engine& engine, SimulatedWallClock& clock, GlWindow& window, OsgSceneView& view, ImGuiLayer& gui,
                  DesktopVrRuntime* vr, DesktopRunOptions options = {});
    ~DesktopRunner() override;

    /// One pass of the loop: events, then one frame unless paused, then drawing.
    void Step() override;

    /// Shows `screen` over the last picture, with nothing running, until `seconds` have passed, a key, mouse or
    /// gamepad button goes down (held keys and releases do not count), the window is closed or lost, or a stop
    /// signal comes. When pictures were asked for, saves one of it as "end-screen.png" in their folder and logs
    /// "screenshot <file>" (staying at least until it is taken).
    void ShowEndScreen(const EndScreen& screen, double seconds);

    /// Routes one event as the loop does (tests push synthetic ones through this or SDL's queue).
    void HandleEvent(const SDL_Event& event);
    /// The application is paused (focus lost, minimised, quit overlay open or a scheduled pause).
    bool paused() const { return paused_; }
    /// Pictures saved so far.
    const std::vector<std::filesystem::path>& screenshots() const { return screenshots_; }
    const DesktopFrameTimes& frameTimes() const { return times_; }

private:
    using Clock = std::chrono::steady_clock;
    void UpdatePause();
    /// A window that another program destroyed ends the run (exit code 1); true when it is gone.
    bool EndIfWindowLost();
    void Draw();
    void TakeDueScreenshots();
    void PauseFor(double seconds);
    /// A pass while paused: the window is drawn and nothing runs.
    void IdlePass(std::chrono::milliseconds rest);

    GlWindow& window_;
    OsgSceneView& view_;
    ImGuiLayer& gui_;
    DesktopVrRuntime* vr_;
    DesktopRunOptions options_;
    std::vector<std::filesystem::path> screenshots_;
    std::size_t nextScreenshot_ = 0;
    std::size_t nextPause_ = 0;
    bool focusLost_ = false;
    bool minimised_ = false;
    bool paused_ = false;
    Clock::time_point pauseStart_{};
    Clock::time_point lastFrame_{};
    bool started_ = false;
    DesktopFrameTimes times_;
};

}  // namespace velmora
