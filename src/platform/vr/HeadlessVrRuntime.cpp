/*
 * Plays scripted button presses against the engine's game time and answers button queries from the
 * sampled result. The engine hooks store the engine pointer, and until one has run a refresh does
 * nothing. Each refresh rebuilds the held state of the controls from the timeline, and the queries
 * compare it with the state saved from the previous frame. Extra refreshes within a frame update
 * only the current state, so went-down and went-up answers survive them.
 */
#include "platform/vr/HeadlessVrRuntime.h"

#include <cmath>
#include <stdexcept>

#include "platform/engine/Engine.h"

namespace velmora {

namespace {
// Game time is a sum of float frame times; a press due at exactly a frame's time must not slip a frame.
constexpr double DueSlack = 1e-7;
}  // namespace

HeadlessVrRuntime::HeadlessVrRuntime(HeadlessVrSettings settings) : settings_(std::move(settings)) {
    std::vector<ScheduledPress> presses;
    presses.swap(settings_.presses);
    // Each configured press passes the same validation as a later one, so a bad time or hold makes
    // the constructor throw.
    for (const auto& press : presses) SchedulePress(press);
    settings_.presses = std::move(presses);
}

void HeadlessVrRuntime::SchedulePress(VrButton button, double atSeconds, double holdSeconds) {
    if (!std::isfinite(atSeconds) || atSeconds < 0.0 || !std::isfinite(holdSeconds) || holdSeconds < 0.0)
        throw std::invalid_argument("a scripted press needs a time and a hold of 0 seconds or more");
    timeline_.push_back({ControlOf(button), atSeconds, holdSeconds});
}

void HeadlessVrRuntime::Refresh() {
    if (!engine_) return;
    const std::uint64_t frame = engine_->time().frameCount();
    const double now = engine_->time().timeAsDouble();
    // The first refresh of a frame keeps the previous frame's state for the went-down / went-up answers.
    bool firstAfterResume = false;
    // The frame number, not the call count, decides when the saved state moves on, since Update
    // and FixedUpdate may refresh again in the same frame.
    if (!sampled_ || frame != sampledFrame_) {
        heldLastFrame_ = held_;
        sampled_ = true;
        sampledFrame_ = frame;
        firstAfterResume = resumed_;
        resumed_ = false;
    }
    std::array<bool, ControlCount> held{};
    for (auto& press : timeline_) {
        if (press.over) continue;
        if (!press.down && now + DueSlack >= press.atSeconds) {
            press.down = true;
            press.downFrame = frame;
        }
        // The frame comparison keeps even a zero hold down for one whole frame: a press at 1.0 s
        // with hold 0 and frames at 1.01 and 1.03 is down in the first and over in the second.
        if (press.down && frame != press.downFrame && now + DueSlack >= press.atSeconds + press.holdSeconds) {
            press.down = false;
            press.over = true;
        }
        // Overlapping presses of one control merge, so it is released only when the last of them
        // ends.
        if (press.down) held[press.control] = true;
    }
    held_ = held;
    // Making both states equal hides any change across the pause, so neither GetDown nor GetUp
    // reports it.
    if (firstAfterResume) heldLastFrame_ = held_;
}

bool HeadlessVrRuntime::Get(VrButton button) const { return settings_.headsetPresent && held_[ControlOf(button)]; }

bool HeadlessVrRuntime::GetDown(VrButton button) const {
    const Control control = ControlOf(button);
    return settings_.headsetPresent && held_[control] && !heldLastFrame_[control];
}

bool HeadlessVrRuntime::GetUp(VrButton button) const {
    const Control control = ControlOf(button);
    return settings_.headsetPresent && !held_[control] && heldLastFrame_[control];
}

bool HeadlessVrRuntime::AllControlsAtRest() const {
    if (!settings_.headsetPresent) return true;
    // The previous state counts too, so the frame in which a control goes up is not yet at rest.
    for (int control = 0; control < ControlCount; ++control)
        if (held_[control] || heldLastFrame_[control]) return false;
    return true;
}

void HeadlessVrRuntime::Update() {
    ++frameRefreshes_;
    Refresh();
}

void HeadlessVrRuntime::FixedUpdate() {
    ++physicsRefreshes_;
    Refresh();
}

std::vector<VrInputSubsystem*> HeadlessVrRuntime::inputSubsystems() {
    if (!settings_.headsetPresent) return {};
    return {&subsystem_};
}

void HeadlessVrRuntime::ShowQuitConfirmation() {
    // The time is recorded even with no engine attached, then as 0.0.
    quitConfirmationTimes_.push_back(engine_ ? engine_->time().timeAsDouble() : 0.0);
    if (!engine_) return;
    engine_->log().Write("quit confirmation shown");
    if (settings_.confirmQuit) engine_->RequestQuit(0, "quit confirmed");
}

void HeadlessVrRuntime::BeforeFrame(Engine& engine) {
    engine_ = &engine;
    // The runtime's own refresh at the start of every frame, as the headset platform does it.
    Refresh();
}

void HeadlessVrRuntime::OnSceneActivated(Engine& engine, Scene&) { engine_ = &engine; }

void HeadlessVrRuntime::OnPause(Engine& engine, bool paused) {
    engine_ = &engine;
    // The flag waits for the first refresh of a new frame, which consumes it.
    if (!paused) resumed_ = true;
}

}  // namespace velmora
