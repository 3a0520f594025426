/*
 * Drives the ride by the headset's clock. A pass polls the runtime's events, waits for a display
 * time, reads the controllers, runs at most one engine frame and then draws both eyes. Engine time
 * is built from differences between display times; the time of the last engine frame stands still
 * during a pause, so the resume can measure the gap. An XrError becomes a quit request in Step,
 * but only a log line in EndSession.
 */
#include "platform/xr/XrRunner.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/render/Camera.h"
#include "platform/sdl/GlWindow.h"
#include "platform/xr/XrHeadset.h"
#include "platform/xr/XrVrRuntime.h"

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock;
constexpr double LongestFrame = 0.25;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
// Callers subtract in whole nanoseconds and convert only the difference, so a large clock value
// costs no precision.
double Seconds(XrTime nanoseconds) { return static_cast<double>(nanoseconds) * 1e-9; }

}  // namespace

XrRunner::XrRunner(Engine& engine, SimulatedWallClock& clock, GlWindow& window, OsgSceneView& view, XrHeadset& headset,
                   XrVrRuntime& vr)
    : FrameLoop(engine, clock), window_(window), view_(view), headset_(headset), vr_(vr) {}

// The rider's yes is tested first, so a confirmed quit exits with 0 even if the headset was lost
// too. A quit that was already requested keeps its own code and reason.
void XrRunner::Finish() {
    if (engine_.quitRequested()) return;
    if (vr_.quitConfirmed())
        engine_.RequestQuit(0, "quit confirmed");
    else if (headset_.lost())
        engine_.RequestQuit(1, "the headset was lost");
    else
        engine_.RequestQuit(0, "the headset's runtime ended the session");
}

void XrRunner::Step() {
    // The window only mirrors; closing it ends the session as the runtime's own exit would.
    SDL_Event event;
    while (SDL_PollEvent(&event))
        if (event.type == SDL_QUIT) headset_.RequestExit();
    try {
        headset_.PollEvents();
        if (headset_.ended()) {
            Finish();
            return;
        }
        if (!headset_.running()) {
            // Waiting for the runtime to make the session ready (or to end it).
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return;
        }
        Frame();
    } catch (const XrError& error) {
        engine_.log().Error(std::string("headset: ") + error.what());
        engine_.RequestQuit(1, error.what());
    }
}

double XrRunner::headsetSeconds() const {
    return firstDisplayTime_ == 0 ? 0.0 : Seconds(lastDisplayTime_ - firstDisplayTime_);
}

// Empty frames keep the runtime's frame cycle going while its states lead to the exit. Passes that
// only sleep count toward `maxFrames` too, so the loop ends even if the session never runs.
void XrRunner::EndSession(int maxFrames) {
    try {
        headset_.RequestExit();
        for (int frame = 0; frame < maxFrames && !headset_.ended(); ++frame) {
            headset_.PollEvents();
            if (headset_.ended()) break;
            if (!headset_.running()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            const XrFrameTiming timing = headset_.WaitFrame();
            headset_.EndFrame(timing, nullptr, 0.3f, 1000.0f);
        }
    } catch (const XrError& error) {
        engine_.log().Error(std::string("headset: ") + error.what());
    }
}

void XrRunner::RunEngineFrame(double dt) {
    const bool first = engine_.time().frameCount() == 0;
    // The clock is set before the frame, to the time that frame will reach: at 2.000 s with a `dt`
    // of 0.011 it reads 2.011. The very first frame reads 0.
    SetWallClockTo(first ? 0.0 : engine_.time().timeAsDouble() + dt);
    const auto start = Clock::now();
    engine_.RunFrame(dt);
    times_.components += Seconds(Clock::now() - start);
    ++times_.frames;
    if (afterFrame_) afterFrame_();
}

void XrRunner::Frame() {
    const XrFrameTiming timing = headset_.WaitFrame();
    if (firstDisplayTime_ == 0) firstDisplayTime_ = timing.displayTime;
    lastDisplayTime_ = timing.displayTime;
    headset_.SyncActions();
    vr_.AfterSync(timing.displayTime);

    // The engine's frame: its time is the time between two displayed frames.
    const bool wantPause = !headset_.focused() || vr_.quitDialogOpen() || vr_.quitConfirmed();
    // The floor of 0.1 ms keeps a reported period of 0 from giving an engine frame without time.
    const double period = std::max(1e-4, Seconds(timing.period));
    if (!started_) {
        if (!wantPause) {
            started_ = true;
            lastFrameTime_ = timing.displayTime;
            RunEngineFrame(period);
        }
    } else if (paused_) {
        // `lastFrameTime_` still holds the last frame before the pause. With that at 10.000 s, a
        // resume at 13.000 and a period of 0.011, EndPause gets 2.989 and the frame 0.011,
        // together the full 3 seconds.
        if (!wantPause) {
            paused_ = false;
            // This frame is one period after the last display time the pause took.
            EndPause(std::max(0.0, Seconds(timing.displayTime - lastFrameTime_) - period));
            lastFrameTime_ = timing.displayTime;
            RunEngineFrame(period);
        }
    } else if (wantPause) {
        paused_ = true;
        BeginPause();
    } else {
        // A gap of 0.6 s gives a frame of 0.25 s; the other 0.35 s is dropped, because
        // `lastFrameTime_` moves to the full display time.
        const double dt = std::clamp(Seconds(timing.displayTime - lastFrameTime_), 1e-4, LongestFrame);
        lastFrameTime_ = timing.displayTime;
        RunEngineFrame(dt);
    }

    // Both eyes at the display time, from where the head will be then.
    XrEyes eyes;
    const bool located = timing.shouldRender && headset_.Locate(timing.displayTime, eyes);
    // WaitFrame has already begun this frame, so it must be ended even with nothing to show.
    if (!located) {
        headset_.EndFrame(timing, nullptr, 0.3f, 1000.0f);
        return;
    }
    // Placed after the engine frame, so the head follows the bike's new position, and before Sync,
    // so the drawn scene has the moved camera.
    vr_.PlaceHead(engine_, eyes, eyeViews_, timing.displayTime);
    float nearClip = 0.3f, farClip = 1000.0f;
    if (const Camera* camera = vr_.headCamera()) {
        nearClip = camera->nearClip;
        farClip = camera->farClip;
    }
    const auto start = Clock::now();
    view_.Sync(engine_);
    // The right eye first, so the left one is the last drawn and the one the window mirrors.
    for (int eye : {1, 0}) {
        const XrHeadset::EyeImages images = headset_.AcquireEye(eye);
        view_.DrawEye(eyeViews_[eye], images.color, images.depth, images.width, images.height);
        headset_.ReleaseEye(eye);
    }
    view_.MirrorLastEye(window_.width(), window_.height());
    times_.draw += Seconds(Clock::now() - start);
    headset_.EndFrame(timing, &eyes, nearClip, farClip);
    ++times_.submitted;
    // Swapping after EndFrame means a swap that blocks cannot hold back the headset's frame.
    window_.Swap();
}

}  // namespace velmora
