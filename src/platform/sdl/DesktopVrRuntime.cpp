/*
 * Turns keyboard, mouse and gamepad events into a small set of held controls and a turn of the
 * main camera. Events may arrive at any moment between frames and change only the raw state;
 * BeforeFrame samples that state once, and Get, GetDown and GetUp answer from the last two
 * samples, so their answers stay the same through a frame. The head turn is kept as yaw and pitch
 * and written to the camera in the same call. While the quit overlay is open, keys and gamepad
 * buttons answer it instead of reaching the controls.
 */
#include "platform/sdl/DesktopVrRuntime.h"

#include <SDL2/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"

namespace velmora {

namespace {
// Dragging the mouse by 100 pixels turns the head by 15 degrees.
constexpr float MouseDegreesPerPixel = 0.15f;
constexpr float StickDegreesPerSecond = 90.0f;
constexpr float MaxPitch = 80.0f;
// Gamepad axes run from -32768 to 32767; the trigger counts as pulled past half way.
constexpr int TriggerThreshold = 16384;
constexpr float StickDeadZone = 0.2f;
}  // namespace

bool DesktopInputSubsystem::RequestRecenter() {
    runtime_.Recenter();
    return true;
}

DesktopVrRuntime::DesktopVrRuntime() : subsystem_(*this) {}

void DesktopVrRuntime::Press(Control control, bool down) {
    // Only a change from up to down is latched, so a trigger that reports several values past the
    // threshold counts as one press. The latch outlives a release: down and up before the next
    // frame leaves physical_ false but still gives one held frame.
    if (down && !physical_[control]) wentDownSinceFrame_[control] = true;
    physical_[control] = down;
}

bool DesktopVrRuntime::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = event.type == SDL_KEYDOWN;
            const SDL_Keycode key = event.key.keysym.sym;
            if (dialogOpen_) {
                // Repeats must not answer: the Escape that opened the overlay may still be held,
                // and its repeats would say no at once.
                if (!down || event.key.repeat) return true;
                if (key == SDLK_y || key == SDLK_RETURN || key == SDLK_KP_ENTER) AnswerQuit(true);
                if (key == SDLK_n || key == SDLK_ESCAPE) AnswerQuit(false);
                return true;
            }
            if (key == SDLK_ESCAPE) {
                if (!event.key.repeat) Press(BackControl, down);
                return true;
            }
            if (key == SDLK_UP || key == SDLK_DOWN) {
                if (!event.key.repeat) Press(key == SDLK_UP ? GearUpControl : GearDownControl, down);
                return true;
            }
            if (key == SDLK_r && down) {
                Recenter();
                return true;
            }
            return false;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            if (event.button.button == SDL_BUTTON_RIGHT) {
                // Followed even while the overlay is open, so that a release there is not missed
                // and the head does not go on turning afterwards.
                rightButtonHeld_ = down;
                return true;
            }
            // The overlay's own buttons take the clicks while it is open.
            if (event.button.button == SDL_BUTTON_LEFT && !dialogOpen_) {
                Press(TriggerControl, down);
                return true;
            }
            return false;
        }
        case SDL_MOUSEMOTION:
            if (rightButtonHeld_ && !dialogOpen_) {
                TurnHead(static_cast<float>(event.motion.xrel) * MouseDegreesPerPixel,
                         static_cast<float>(event.motion.yrel) * MouseDegreesPerPixel);
                return true;
            }
            return false;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
            const auto button = static_cast<SDL_GameControllerButton>(event.cbutton.button);
            if (dialogOpen_) {
                if (down && button == SDL_CONTROLLER_BUTTON_A) AnswerQuit(true);
                if (down && button == SDL_CONTROLLER_BUTTON_B) AnswerQuit(false);
                return true;
            }
            if (button == SDL_CONTROLLER_BUTTON_B) {
                Press(BackControl, down);
                return true;
            }
            if (button == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER || button == SDL_CONTROLLER_BUTTON_LEFTSHOULDER) {
                Press(button == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER ? GearUpControl : GearDownControl, down);
                return true;
            }
            if (button == SDL_CONTROLLER_BUTTON_Y && down) {
                Recenter();
                return true;
            }
            return false;
        }
        case SDL_CONTROLLERAXISMOTION: {
            const int value = event.caxis.value;
            switch (event.caxis.axis) {
                case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                    if (!dialogOpen_) Press(TriggerControl, value >= TriggerThreshold);
                    return true;
                case SDL_CONTROLLER_AXIS_RIGHTX:
                    // Only stored: SDL reports an axis when it changes, so a stick held still
                    // sends nothing more, and ApplyHeadTurn has to apply the last position every
                    // frame.
                    stickX_ = static_cast<float>(value) / 32767.0f;
                    return true;
                case SDL_CONTROLLER_AXIS_RIGHTY:
                    stickY_ = static_cast<float>(value) / 32767.0f;
                    return true;
                default:
                    return false;
            }
        }
        default:
            return false;
    }
}

bool DesktopVrRuntime::Get(VrButton button) const { return held_[ControlOf(button)]; }

bool DesktopVrRuntime::GetDown(VrButton button) const {
    const Control control = ControlOf(button);
    // Down in this frame's sample and up in the last one, so it holds for exactly one frame of a
    // press.
    return held_[control] && !heldLastFrame_[control];
}

bool DesktopVrRuntime::GetUp(VrButton button) const {
    const Control control = ControlOf(button);
    return !held_[control] && heldLastFrame_[control];
}

void DesktopVrRuntime::ShowQuitConfirmation() {
    // Opening only sets the flag; DesktopRunner sees it in its next pass and pauses the
    // application. The engine is unknown until one of the engine's calls has passed it in, hence
    // the test before logging.
    dialogOpen_ = true;
    if (engine_) engine_->log().Write("quit confirmation shown");
}

void DesktopVrRuntime::AnswerQuit(bool yes) {
    if (!dialogOpen_) return;
    dialogOpen_ = false;
    // Whatever was held when the dialog opened is let go, and so are the frame samples: the answer must reach
    // the ride neither as a press nor as the release of the press that opened the dialog.
    physical_ = {};
    // A key still held after the answer reads as up until it is let go and pressed anew, because
    // repeats never reach Press.
    wentDownSinceFrame_ = {};
    held_ = {};
    heldLastFrame_ = {};
    if (yes && engine_) engine_->RequestQuit(0, "quit confirmed");
}

void DesktopVrRuntime::DrawQuitDialog() {
    if (!dialogOpen_) return;
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowBgAlpha(0.92f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin("##quit", nullptr, flags)) {
        ImGui::SetWindowFontScale(1.6f);
        ImGui::TextUnformatted(QuitQuestion);
        ImGui::Spacing();
        // Both buttons are submitted before either answer is acted on, and End still follows when
        // the answer closes the overlay in the middle of the ImGui frame.
        bool yes = ImGui::Button("Yes", ImVec2(120, 0));
        ImGui::SameLine();
        bool no = ImGui::Button("No", ImVec2(120, 0));
        ImGui::SetWindowFontScale(1.0f);
        if (yes)
            AnswerQuit(true);
        else if (no)
            AnswerQuit(false);
    }
    ImGui::End();
}

void DesktopVrRuntime::TurnHead(float yawDegrees, float pitchDegrees) {
    // fmod keeps the sign, so yaw stays between -360 and 360: 350 plus 20 gives 10, and -350 minus
    // 20 gives -10. Pitch stops at its bound instead: 75 plus 10 gives 80.
    yaw_ = std::fmod(yaw_ + yawDegrees, 360.0f);
    pitch_ = std::clamp(pitch_ + pitchDegrees, -MaxPitch, MaxPitch);
}

void DesktopVrRuntime::Recenter() {
    yaw_ = 0.0f;
    pitch_ = 0.0f;
}

void DesktopVrRuntime::OnPause(Engine& engine, bool paused) {
    engine_ = &engine;
    // Kept until the next BeforeFrame, which uses it up.
    if (!paused) resumed_ = true;
}

void DesktopVrRuntime::OnSceneActivated(Engine& engine, Scene&) {
    engine_ = &engine;
    // The transform belongs to the scene before. Forgetting it makes the next ApplyHeadTurn look
    // up the new camera and read its base rotation; yaw and pitch carry over.
    head_ = nullptr;
}

void DesktopVrRuntime::ApplyHeadTurn(Engine& engine) {
    Scene* scene = engine.activeScene();
    Camera* camera = scene ? Camera::Main(*scene) : nullptr;
    Transform* head = camera ? &camera->transform() : nullptr;
    if (head != head_) {
        head_ = head;
        // Read only when the camera changes, since the end of this method overwrites the rotation.
        // Reading it every frame would add the turn onto itself.
        if (head_) headBase_ = head_->localRotation();
    }
    if (!head_) return;
    // The stick sets a speed, so it is scaled by the frame time: pushed fully at 72 frames a
    // second it turns 1.25 degrees a frame.
    const float dt = static_cast<float>(engine.time().deltaTime());
    // Inside the dead zone a resting stick gives nothing. Outside it the value passes unchanged,
    // so 0.25 turns at 22.5 degrees a second.
    auto stick = [](float v) { return std::fabs(v) < StickDeadZone ? 0.0f : v; };
    if (!dialogOpen_)
        TurnHead(stick(stickX_) * StickDegreesPerSecond * dt, stick(stickY_) * StickDegreesPerSecond * dt);
    // The view without a turn, in the world: the heading of the bike (the head's parent) and the head's own
    // tilt on it. The turn goes round the world's vertical and then round the head's own horizontal axis, so
    // the horizon stays level however the bike leans.
    const Transform* parent = head_->parent();
    const Quaternion parentWorld = parent ? parent->rotation() : Quaternion::Identity();
    const Vector3 baseForward = parentWorld * headBase_ * Vector3::Forward();
    const Vector3 flat(baseForward.x, 0.0f, baseForward.z);
    Quaternion heading = Quaternion::Identity();
    Quaternion tilt = Quaternion::Identity();
    // Looking almost straight up or down leaves no direction on the ground to take a heading from;
    // heading and tilt then stay at identity.
    if (flat.Magnitude() > 1e-4f) {
        heading = Quaternion::LookRotation(flat, Vector3::Up());
        // Chosen so that heading times tilt gives back the base view direction with its roll
        // removed. With yaw and pitch at zero the camera therefore looks where it would without a
        // turn.
        tilt = Quaternion::Inverse(heading) * Quaternion::LookRotation(baseForward, Vector3::Up());
    }
    // Read from right to left: tilt, then pitch about the sideways axis, then the heading, then
    // yaw about the world's vertical. Pitch placed outside the heading would tip the view about a
    // fixed world axis.
    head_->SetRotation(Quaternion::AngleAxis(yaw_, Vector3::Up()) * heading *
                       Quaternion::AngleAxis(pitch_, Vector3::Right()) * tilt);
}

void DesktopVrRuntime::BeforeFrame(Engine& engine) {
    engine_ = &engine;
    // One sample a frame: a press that came and went since the last frame is down for this one.
    heldLastFrame_ = held_;
    for (int c = 0; c < ControlCount; ++c) held_[c] = physical_[c] || wentDownSinceFrame_[c];
    wentDownSinceFrame_ = {};
    // Has to follow the new sample: with both samples equal, GetDown and GetUp are false for this
    // frame while Get still tells what is held.
    if (resumed_) heldLastFrame_ = held_;
    resumed_ = false;
    ApplyHeadTurn(engine);
}

}  // namespace velmora
