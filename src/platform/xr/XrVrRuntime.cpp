/*
 * Turns headset state into what the ride reads: buttons with press and release edges, the head and
 * hand poses, and a quit dialog. The runner calls AfterSync once the controllers are read and
 * PlaceHead after the engine frame; BeforeFrame samples the buttons in between. The dialog spans
 * these calls: ShowQuitConfirmation only records the wish, PlaceHead builds the panel once a head
 * exists, and AfterSync takes the answer while the engine is paused. The cached head and panel
 * belong to a scene, so the scene callbacks drop them.
 */
#include "platform/xr/XrVrRuntime.h"

#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Model.h"
#include "platform/render/TextMesh3D.h"

namespace velmora {

// OpenXR looks along -z and the engine along +z: a point 2 m ahead, (0, 0, -2), becomes (0, 0, 2).
Vector3 XrToEngine(const XrVector3f& v) { return {v.x, v.y, -v.z}; }

// Mirroring z reverses turns about x and y but not about z. A 30 degree yaw (0, 0.259, 0, 0.966)
// becomes (0, -0.259, 0, 0.966).
Quaternion XrToEngine(const XrQuaternionf& q) { return Quaternion(-q.x, -q.y, q.z, q.w).Normalized(); }

bool XrInputSubsystem::RequestRecenter() {
    runtime_.Recenter();
    return true;
}

XrVrRuntime::XrVrRuntime(XrHeadset& headset) : headset_(headset), subsystem_(*this) {}

XrVrRuntime::~XrVrRuntime() = default;

bool XrVrRuntime::Get(VrButton button) const { return held_[ControlOf(button)]; }

bool XrVrRuntime::GetDown(VrButton button) const {
    const Control control = ControlOf(button);
    return held_[control] && !heldLastFrame_[control];
}

bool XrVrRuntime::GetUp(VrButton button) const {
    const Control control = ControlOf(button);
    return !held_[control] && heldLastFrame_[control];
}

void XrVrRuntime::BeforeFrame(Engine& engine) {
    engine_ = &engine;
    // Copied before `held_` is rewritten, as the edges in GetDown and GetUp compare the two.
    const auto before = held_;
    const bool back = headset_.Held(XrControl::Back);
    const bool trigger = headset_.Held(XrControl::Trigger);
    // A button that answered the quit dialog stays out of the ride until it is let go.
    if (!back) suppressed_[BackControl] = false;
    if (!trigger) suppressed_[TriggerControl] = false;
    held_[BackControl] = back && !suppressed_[BackControl];
    held_[TriggerControl] = trigger && !suppressed_[TriggerControl];
    // The stick as two buttons, with a gap between push and release so a push that wavers is still one press.
    const float y = headset_.thumbstickY();
    // `held_` on the right is still the previous frame's value: a new press must pass GearPush,
    // while a held one lasts until the stick falls to GearRelease.
    held_[GearUpControl] = y > GearPush || (held_[GearUpControl] && y > GearRelease);
    held_[GearDownControl] = y < -GearPush || (held_[GearDownControl] && y < -GearRelease);
    // After a pause the buttons start afresh: what changed meanwhile belongs to presses the pause dropped.
    heldLastFrame_ = forgetEdges_ ? held_ : before;
    forgetEdges_ = false;
}

void XrVrRuntime::ShowQuitConfirmation() {
    if (engine_) engine_->log().Write("quit confirmation shown");
    // A repeated call must not sample the held buttons again, or a press meant as the answer would
    // count as held from the start.
    if (dialogWanted_ || quitConfirmed_) return;
    dialogWanted_ = true;
    // What is held as the dialog opens (the Back press that opened it) is no answer.
    dialogHeld_[BackControl] = headset_.Held(XrControl::Back);
    dialogHeld_[TriggerControl] = headset_.Held(XrControl::Trigger);
}

void XrVrRuntime::AfterSync(XrTime displayTime) {
    const bool recenter = headset_.Held(XrControl::Recenter);
    // Only the change from released to held asks for a recentre, so holding the button does it
    // once.
    if (recenter && !recenterHeld_) recenterPending_ = true;
    recenterHeld_ = recenter;
    if (recenterPending_) {
        recenterPending_ = false;
        headset_.Recenter(displayTime);
        ++recenters_;
        if (engine_) engine_->log().Write("view recentred");
    }
    if (!dialogWanted_) return;
    const bool back = headset_.Held(XrControl::Back);
    const bool trigger = headset_.Held(XrControl::Trigger);
    // An answer needs a fresh press. A trigger held at opening gives no yes; its release clears
    // `dialogHeld_`, and the next press then counts. If both buttons are pressed in the same pass,
    // yes wins below.
    const bool yes = trigger && !dialogHeld_[TriggerControl];
    const bool no = back && !dialogHeld_[BackControl];
    dialogHeld_[BackControl] = back;
    dialogHeld_[TriggerControl] = trigger;
    if (!yes && !no) return;
    CloseDialog();
    // The answering press is still down here. Without this, BeforeFrame would hand it to the ride
    // as a press of its own.
    suppressed_[BackControl] = back;
    suppressed_[TriggerControl] = trigger;
    if (yes) {
        quitConfirmed_ = true;
        if (engine_) engine_->log().Write("quit confirmed");
        headset_.RequestExit();
    }
}

void XrVrRuntime::OpenDialog() {
    Scene* scene = engine_ ? engine_->activeScene() : nullptr;
    // `dialog_` stays null here, so PlaceHead tries again on the next pass while the dialog is
    // wanted.
    if (!scene || !head_) return;
    // In front of the rider at eye height, upright, facing back at the rider whatever the head's tilt.
    Vector3 forward = head_->forward();
    forward.y = 0.0f;
    // Looking straight up or down leaves no horizontal direction to normalize, so a fixed one is
    // used.
    forward = forward.SqrMagnitude() < 1e-6f ? Vector3::Forward() : forward.Normalized();
    GameObject& panel = scene->CreateObject("QuitDialog");
    panel.transform().SetPosition(head_->position() + forward * DialogDistance);
    panel.transform().SetRotation(Quaternion::LookRotation(forward, Vector3::Up()));
    Model& board = panel.AddComponent<Model>();
    board.shape = "Box";
    board.size = {1.1f, 0.45f, 0.01f};
    board.color = Color(0.12f, 0.14f, 0.2f, 1.0f);
    auto text = [&](const char* name, const char* words, float y, float size, Color color) {
        GameObject& line = scene->CreateObject(name);
        line.transform().SetParent(&panel.transform(), false);
        // Just on the rider's side of the board (texts read from their -z side).
        line.transform().SetLocalPosition({0.0f, y, -0.02f});
        TextMesh3D& mesh = line.AddComponent<TextMesh3D>();
        mesh.characterSize = size;
        mesh.color = color;
        mesh.SetText(words);
    };
    text("QuitDialogQuestion", QuitQuestion, 0.08f, 0.11f, Color(1.0f, 1.0f, 1.0f, 1.0f));
    text("QuitDialogAnswers", QuitAnswers, -0.1f, 0.06f, Color(1.0f, 0.85f, 0.3f, 1.0f));
    dialog_ = &panel;
}

void XrVrRuntime::CloseDialog() {
    // Cleared even when no panel was built yet, which also cancels an opening that is still
    // pending.
    dialogWanted_ = false;
    if (!dialog_) return;
    // Out of sight at once; gone at the end of the next frame.
    dialog_->SetActive(false);
    dialog_->scene().Destroy(*dialog_);
    dialog_ = nullptr;
}

bool XrVrRuntime::GetControllerPose(int hand, Vector3& position, Quaternion& rotation) const {
    // On false the outputs are left untouched. Known poses are world poses from the last
    // PlaceHead.
    if (hand < 0 || hand > 1 || !hands_[hand].known) return false;
    position = hands_[hand].position;
    rotation = hands_[hand].rotation;
    return true;
}

void XrVrRuntime::PlaceHead(Engine& engine, const XrEyes& eyes, std::array<EyeView, 2>& eyeViews, XrTime displayTime) {
    engine_ = &engine;
    // The camera's own placement is read once, before the first head pose overwrites it. Reading
    // it again later would add the rider's movement to the eye point each frame.
    if (!head_) {
        Scene* scene = engine.activeScene();
        Camera* camera = scene ? Camera::Main(*scene) : nullptr;
        if (camera) {
            head_ = &camera->transform();
            eyePoint_ = head_->localPosition();
            rootHeading_ = head_->rotation();
        }
    }
    const Vector3 headPosition = XrToEngine(eyes.head.position);
    const Quaternion headRotation = XrToEngine(eyes.head.orientation);
    if (head_) {
        // The rider's eye point moves with the bike; the view turns with the bike's heading but not its tilt,
        // so the horizon stays level in the headset.
        const Transform* parent = head_->parent();
        const Vector3 anchor = parent ? parent->TransformPoint(eyePoint_) : eyePoint_;
        // Without a parent the heading comes from the stored rotation, because the current one
        // already contains the head's turn and would feed back into itself.
        Vector3 heading = parent ? parent->forward() : rootHeading_ * Vector3::Forward();
        heading.y = 0.0f;
        heading = heading.SqrMagnitude() < 1e-8f ? Vector3::Forward() : heading.Normalized();
        const Quaternion yaw = Quaternion::LookRotation(heading, Vector3::Up());
        // The tracked offset turns with the heading: with the bike facing +x, leaning 0.1 m
        // forward moves the head 0.1 m along +x.
        head_->SetPosition(anchor + yaw * headPosition);
        head_->SetRotation(yaw * headRotation);
        for (int hand = 0; hand < 2; ++hand) {
            XrPosef pose;
            hands_[hand].known = headset_.HandPose(hand, displayTime, pose);
            if (!hands_[hand].known) continue;
            hands_[hand].position = anchor + yaw * XrToEngine(pose.position);
            hands_[hand].rotation = yaw * XrToEngine(pose.orientation);
        }
    } else {
        // Without a head there is no anchor to place the hands from, so both become unknown.
        hands_ = {};
    }
    // Eye poses are made relative to the head. With an unrotated head at x = 0.100 and an eye at
    // 0.068, the eye's offset is -0.032.
    const Quaternion toHead = Quaternion::Inverse(headRotation);
    for (int eye = 0; eye < 2; ++eye) {
        const XrView& view = eyes.views[eye];
        EyeView& out = eyeViews[eye];
        out.position = toHead * (XrToEngine(view.pose.position) - headPosition);
        out.rotation = toHead * XrToEngine(view.pose.orientation);
        out.angleLeft = view.fov.angleLeft;
        out.angleRight = view.fov.angleRight;
        out.angleUp = view.fov.angleUp;
        out.angleDown = view.fov.angleDown;
    }
    // Comes last so that the panel is placed from this frame's head pose.
    if (dialogWanted_ && !dialog_) OpenDialog();
}

const Camera* XrVrRuntime::headCamera() const { return head_ ? head_->gameObject().GetComponent<Camera>() : nullptr; }

void XrVrRuntime::OnSceneActivated(Engine& engine, Scene&) {
    engine_ = &engine;
    // Makes the next PlaceHead look up the new scene's main camera and read its eye point afresh.
    head_ = nullptr;
}

void XrVrRuntime::OnPause(Engine&, bool paused) {
    if (!paused) forgetEdges_ = true;
}

// Both pointers would dangle once their scene is gone. A dialog still wanted is then built again
// by PlaceHead when a head is available.
void XrVrRuntime::OnSceneDestroying(Engine&, Scene& scene) {
    if (dialog_ && &dialog_->scene() == &scene) dialog_ = nullptr;
    if (head_ && &head_->gameObject().scene() == &scene) head_ = nullptr;
}

}  // namespace velmora
