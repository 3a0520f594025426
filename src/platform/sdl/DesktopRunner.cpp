/*
 * Each pass drains SDL's event queue, settles whether the application is paused, and then either
 * idles or runs one engine frame, draws it, saves the pictures that are due and swaps. Events only
 * set flags or go on to the GUI and the VR runtime; the pause itself begins and ends later in the
 * pass, from those flags. Frame times are measured from lastFrame_, which is set again after a
 * pause so that the time away never enters a frame. The end screen has a loop of its own, in which
 * no engine frame runs.
 */
#include "platform/sdl/DesktopRunner.h"

#include <SDL2/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <thread>

#include "platform/engine/StopSignals.h"
#include "platform/imgui/ImGuiLayer.h"
#include "platform/osg/OsgSceneView.h"
#include "platform/render/Screen.h"
#include "platform/sdl/DesktopVrRuntime.h"
#include "platform/sdl/GlWindow.h"

namespace velmora {

namespace {

// Upper bound of a frame time: after a stall of 2 s the game moves on by 0.25 s only.
constexpr double LongestFrame = 0.25;
// The first pass has no earlier frame to measure from, so it takes this length, about 13.9 ms.
constexpr double FirstFrame = 1.0 / 72.0;
// Game times are sums of frame times: a picture due at a frame's time must not slip a frame.
constexpr double DueSlack = 1e-6;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// "screenshot-5s.png", "screenshot-12.5s.png": the time as asked, without trailing zeros.
std::string ScreenshotName(double seconds) {
    // Three fixed decimals, then trimmed: 12.5 gives "12.500" and then "12.5"; 10 gives "10.000",
    // then "10." and "10". The point stops the loop, so the zeros of a whole number stay.
    std::ostringstream out;
    out << std::fixed << std::setprecision(3) << seconds;
    std::string text = out.str();
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return "screenshot-" + text + "s.png";
}

}  // namespace

DesktopRunner::DesktopRunner(Engine& engine, SimulatedWallClock& clock, GlWindow& window, OsgSceneView& view,
                             ImGuiLayer& gui, DesktopVrRuntime* vr, DesktopRunOptions options)
    : FrameLoop(engine, clock), window_(window), view_(view), gui_(gui), vr_(vr), options_(std::move(options)) {
    // nextScreenshot_ only moves forward through this list, so the times must ascend or an early
    // one would wait behind a later one.
    std::sort(options_.screenshotTimes.begin(), options_.screenshotTimes.end());
    SortByTime(options_.pauses);
    engine_.SetGuiDriver(&gui_);
    if (auto* screen = engine_.GetService<Screen>()) screen->SetSize(window_.width(), window_.height());
    view_.Resize(window_.width(), window_.height());
}

// The engine outlives the runner and must not keep a pointer to the GUI. DesktopFace destroys the
// runner first, so the engine lets go of the GUI before the GUI is freed.
DesktopRunner::~DesktopRunner() { engine_.SetGuiDriver(nullptr); }

void DesktopRunner::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            engine_.RequestQuit(0, "window closed");
            return;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // Only noted here; UpdatePause reads the flags once the queue is empty, so
                    // focus lost and regained within one pass pauses nothing.
                    focusLost_ = true;
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    focusLost_ = false;
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    minimised_ = true;
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    minimised_ = false;
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    view_.Resize(window_.width(), window_.height());
                    if (auto* screen = engine_.GetService<Screen>()) screen->SetSize(window_.width(), window_.height());
                    break;
                default:
                    break;
            }
            gui_.ProcessEvent(event);
            return;
        case SDL_SYSWMEVENT:
            window_.NoteSystemEvent(event);
            return;
        case SDL_CONTROLLERDEVICEADDED:
            // Opened for the life of the program; SDL closes it when the video subsystem goes.
            SDL_GameControllerOpen(event.cdevice.which);
            return;
        default:
            break;
    }
    if (vr_ && vr_->quitDialogOpen()) {
        // The overlay has the input: its buttons through the GUI, its keys through the runtime.
        gui_.ProcessEvent(event);
        vr_->HandleEvent(event);
        return;
    }
    // The GUI sees the event first, and what it takes is kept from the runtime: a click on a GUI
    // button does not also pull the trigger.
    const bool guiWants = gui_.ProcessEvent(event);
    if (vr_ && !guiWants) vr_->HandleEvent(event);
}

void DesktopRunner::UpdatePause() {
    // The reasons add up: a window that is minimised and out of focus stays paused until it is
    // both restored and focused.
    const bool want = focusLost_ || minimised_ || (vr_ && vr_->quitDialogOpen());
    if (want == paused_) return;
    paused_ = want;
    const auto now = Clock::now();
    if (want) {
        pauseStart_ = now;
        BeginPause();
        return;
    }
    // The next frame is measured from here. The length of the pause goes to EndPause instead, so
    // it is not counted as frame time as well.
    lastFrame_ = now;
    EndPause(Seconds(now - pauseStart_));
}

void DesktopRunner::IdlePass(std::chrono::milliseconds rest) {
    Draw();
    window_.Swap();
    std::this_thread::sleep_for(rest);
}

void DesktopRunner::PauseFor(double seconds) {
    BeginPause();
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // The window stays alive meanwhile: it is drawn and its events are taken.
    while (Clock::now() < end && !engine_.quitRequested() && StopSignals::Received() == 0) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) HandleEvent(event);
        // Leaves before IdlePass would draw into a window that is gone.
        if (EndIfWindowLost()) break;
        IdlePass(std::chrono::milliseconds(10));
    }
    lastFrame_ = Clock::now();
    // The length asked for is passed on, not the time measured, so the game time after a scheduled
    // pause does not depend on how long the last idle pass took.
    EndPause(seconds);
}

// Leaves the swap to the caller, so that Step can read the picture first. Idle passes come through
// here too: they add to the sync and draw times but not to the frame count.
void DesktopRunner::Draw() {
    auto t0 = Clock::now();
    view_.Sync(engine_);
    auto t1 = Clock::now();
    view_.Draw();
    gui_.Render([this] {
        if (vr_) vr_->DrawQuitDialog();
    });
    auto t2 = Clock::now();
    times_.sync += Seconds(t1 - t0);
    times_.draw += Seconds(t2 - t1);
}

void DesktopRunner::ShowEndScreen(const EndScreen& screen, double seconds) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto draw = [&] {
        view_.Sync(engine_);
        view_.Draw();
        gui_.Render([&] {
            const ImGuiIO& io = ImGui::GetIO();
            ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                                    ImVec2(0.5f, 0.5f));
            ImGui::SetNextWindowBgAlpha(0.9f);
            const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                           ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                           ImGuiWindowFlags_NoInputs;
            if (ImGui::Begin("##end", nullptr, flags)) {
                // Large enough to read from a step back, in proportion to the window.
                const float scale = std::clamp(io.DisplaySize.y / 400.0f, 1.0f, 3.0f);
                // The text follows the window height: at 720 pixels the scale is 1.8, the title
                // 2.34 and the hint 1.44. Below 400 pixels it stays at 1, from 1200 on at 3.
                ImGui::SetWindowFontScale(scale * 1.3f);
                ImGui::TextUnformatted(screen.title.c_str());
                ImGui::SetWindowFontScale(scale);
                ImGui::Separator();
                if (ImGui::BeginTable("##summary", 2)) {
                    for (const auto& [label, value] : screen.rows) {
                        ImGui::TableNextRow();
                        ImGui::TableSetColumnIndex(0);
                        ImGui::TextUnformatted(label.c_str());
                        ImGui::TableSetColumnIndex(1);
                        ImGui::TextUnformatted(value.c_str());
                    }
                    ImGui::EndTable();
                }
                ImGui::Separator();
                ImGui::SetWindowFontScale(scale * 0.8f);
                ImGui::TextDisabled("%s", screen.hint.c_str());
                ImGui::SetWindowFontScale(1.0f);
            }
            // Dear ImGui wants End after every Begin, whatever Begin returned, while EndTable
            // belongs only to a BeginTable that returned true.
            ImGui::End();
        });
    };
    // With no pictures asked for this starts as done, and the deadline alone ends the loop.
    bool pictured = options_.screenshotTimes.empty();
    int passes = 0;
    // When a picture was asked for, the screen stays until it is taken, however slowly the window draws.
    while ((Clock::now() < end || !pictured) && StopSignals::Received() == 0) {
        bool over = false;
        SDL_Event event;
        // Events are read here and not through HandleEvent, so the key that closes the screen
        // reaches neither the GUI nor the runtime.
        while (SDL_PollEvent(&event)) {
            if ((event.type == SDL_KEYDOWN && !event.key.repeat) || event.type == SDL_MOUSEBUTTONDOWN ||
                event.type == SDL_CONTROLLERBUTTONDOWN || event.type == SDL_QUIT ||
                (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
                over = true;
        }
        if (over || window_.lost()) break;
        draw();
        // ImGui sizes a window that fits its contents in its first frame and shows it from the next.
        if (!pictured && ++passes >= 3) {
            // Set before the file is written: a failed save is logged once and does not hold the
            // screen open.
            pictured = true;
            auto file = options_.screenshotDir / "end-screen.png";
            std::string error;
            if (GlWindow::SavePng(window_.ReadPixels(), file, &error)) {
                screenshots_.push_back(file);
                engine_.log().Write("screenshot " + file.string());
            } else {
                engine_.log().Error("screenshot of the end screen: " + error);
            }
        }
        window_.Swap();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

void DesktopRunner::TakeDueScreenshots() {
    const double now = engine_.time().timeAsDouble();
    // One frame can serve several times: with pictures due at 5 and 5.005 s and frames at 4.99 and
    // 5.01 s, both are taken from the second frame.
    while (nextScreenshot_ < options_.screenshotTimes.size() &&
           options_.screenshotTimes[nextScreenshot_] <= now + DueSlack) {
        // The index moves on before the save, so a picture that cannot be written is logged and
        // not tried again.
        const double at = options_.screenshotTimes[nextScreenshot_++];
        auto file = options_.screenshotDir / ScreenshotName(at);
        std::string error;
        if (GlWindow::SavePng(window_.ReadPixels(), file, &error)) {
            screenshots_.push_back(file);
            engine_.log().Write("screenshot " + file.string());
        } else {
            engine_.log().Error("screenshot at " + std::to_string(at) + " s: " + error);
        }
    }
}

bool DesktopRunner::EndIfWindowLost() {
    if (!window_.lost()) return false;
    // A quit already asked for keeps its own exit code and reason.
    if (!engine_.quitRequested()) engine_.RequestQuit(1, "the window was destroyed by another program");
    return true;
}

void DesktopRunner::Step() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleEvent(event);
    if (EndIfWindowLost() || engine_.quitRequested()) return;
    UpdatePause();
    if (paused_) {
        // Nothing runs meanwhile; the window keeps being drawn and asked for events.
        IdlePass(std::chrono::milliseconds(15));
        return;
    }

    const auto now = Clock::now();
    const bool first = engine_.time().frameCount() == 0;
    // The lower bound keeps the frame time above zero even when two passes follow each other at
    // once.
    const double dt = !started_ ? FirstFrame : std::clamp(Seconds(now - lastFrame_), 1e-4, LongestFrame);
    started_ = true;
    lastFrame_ = now;
    // The game time the coming frame will have. A scheduled pause due by then is run before the
    // frame; the first frame, at time 0, is never held back, so a pause at 0 comes before the
    // second.
    const double next = first ? 0.0 : engine_.time().timeAsDouble() + dt;
    while (nextPause_ < options_.pauses.size() && options_.pauses[nextPause_].atSeconds <= next + DueSlack && !first) {
        PauseFor(options_.pauses[nextPause_].lengthSeconds);
        ++nextPause_;
    }
    // The game time is read again rather than taken from `next`, because a pause just run has
    // moved it on.
    SetWallClockTo(first ? 0.0 : engine_.time().timeAsDouble() + dt);

    const auto t0 = Clock::now();
    engine_.RunFrame(dt);
    times_.components += Seconds(Clock::now() - t0);
    ++times_.frames;
    if (afterFrame_) afterFrame_();

    Draw();
    // Must come before the swap, after which OpenGL leaves the contents of the back buffer
    // undefined.
    TakeDueScreenshots();
    const auto t1 = Clock::now();
    window_.Swap();
    if (options_.maxFramesPerSecond > 0.0f) {
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / options_.maxFramesPerSecond));
        // Counted from the start of the frame, so the work done is part of the period: at 50
        // frames a second, a frame that took 12 ms sleeps for about 8 more. A frame that overran
        // does not sleep.
        std::this_thread::sleep_until(now + period);
    }
    times_.present += Seconds(Clock::now() - t1);
}

}  // namespace velmora
