#pragma once

#include <openxr/openxr.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"
#include "platform/osg/OsgSceneView.h"
#include "platform/vr/VrRuntime.h"
#include "platform/xr/XrHeadset.h"

namespace velmora {

class Camera;
class Engine;
class GameObject;
class Transform;
class XrVrRuntime;

/// Converts OpenXR's frame (right-handed, -z forward) to the engine's (left-handed, +z forward) and back: the
/// z axis is mirrored.
Vector3 XrToEngine(const XrVector3f& v);
Quaternion XrToEngine(const XrQuaternionf& q);

/// Recentring in the headset: the local reference space is re-based at the rider's head.
class XrInputSubsystem : public VrInputSubsystem {
public:
    explicit XrInputSubsystem(XrVrRuntime& runtime) : runtime_(runtime) {}
    const std::string& name() const override { return name_; }
    /// The local space is the headset's own tracking origin: taken, nothing changes.
    bool RequestDeviceTrackingOrigin() override { return true; }
    bool RequestRecenter() override;

private:
    XrVrRuntime& runtime_;
    std::string name_ = "openxr";
};

/// The VR runtime in an OpenXR headset.
///
/// Buttons are OpenXR actions (`XrControl`): Back reads as `VrButton::Back` and `VrButton::RawBack`, the right
/// trigger as `VrButton::RawRightIndexTrigger`, sampled once at the start of every frame from the runner's last
/// xrSyncActions. The right thumbstick pushed up is `VrButton::GearUp` and pushed down `VrButton::GearDown`, one
/// press a push: it goes down past 0.7 of the way and is let go below 0.3. A click of the right stick (the Vive's
/// pad) recentres.
///
/// The head pose drives the scene's main camera: the camera stays at the rider's eye point on its parent (the
/// bike), turned with the parent's heading but not its tilt, and the tracked head moves and turns it from there.
///
/// OpenXR runtimes show no quit dialog of their own, so `ShowQuitConfirmation` puts one in the world: a panel
/// 1.5 m in front of the rider reading "Quit the ride?" with its two answers. While it is open the application
/// is paused; a new press of the trigger answers yes (the session is ended with xrRequestExitSession and the
/// engine asked to quit with exit code 0, reason "quit confirmed"), a new press of Back answers no.
class XrVrRuntime : public VrRuntime, private VrControlNames {
public:
    static constexpr const char* QuitQuestion = "Quit the ride?";
    static constexpr const char* QuitAnswers = "Trigger: yes     Back: no";
    /// How far the thumbstick goes for a gear press, and how far back for its release (each 0..1).
    static constexpr float GearPush = 0.7f;
    static constexpr float GearRelease = 0.3f;
    /// Distance of the quit dialog in front of the rider, metres.
    static constexpr float DialogDistance = 1.5f;

    /// `headset` is not owned and must outlive the runtime.
    explicit XrVrRuntime(XrHeadset& headset);
    ~XrVrRuntime() override;

    bool Get(VrButton button) const override;
    bool GetDown(VrButton button) const override;
    bool GetUp(VrButton button) const override;
    /// The controllers are read once a frame (xrSyncActions), so the explicit refreshes have nothing to add.
    void Update() override {}
    void FixedUpdate() override {}
    bool isHeadsetPresent() const override { return true; }
    std::vector<VrInputSubsystem*> inputSubsystems() override { return {&subsystem_}; }
    void ShowQuitConfirmation() override;
    /// The controller's grip pose, placed in the world as the head is (from the rider's eye point, turned with
    /// the bike's heading).
    bool GetControllerPose(int hand, Vector3& position, Quaternion& rotation) const override;

    /// Recentres at the next located head pose.
    void Recenter() { recenterPending_ = true; }
    int recenterCount() const { return recenters_; }

    /// Called by the runner once a frame after xrSyncActions, with the frame's display time: recentres when asked
    /// (by a component or the recentre button) and answers the quit dialog from new presses.
    void AfterSync(XrTime displayTime);
    /// Puts the main camera where the head is, for the eyes located this frame; gives each eye's place relative
    /// to the camera for drawing.
    void PlaceHead(Engine& engine, const XrEyes& eyes, std::array<EyeView, 2>& eyeViews, XrTime displayTime);

    /// The quit dialog is open (from the request on; the panel appears with the next located head pose).
    /// The camera the head drives (the scene's main camera as of the last PlaceHead), or null.
    const Camera* headCamera() const;

    bool quitDialogOpen() const { return dialogWanted_; }
    /// Yes was answered: the session is ending.
    bool quitConfirmed() const { return quitConfirmed_; }

    void BeforeFrame(Engine& engine) override;
    void OnSceneActivated(Engine& engine, Scene& scene) override;
    void OnSceneDestroying(Engine& engine, Scene& scene) override;
    /// After a resume the next frame reports no button as having gone down or up.
    void OnPause(Engine& engine, bool paused) override;

private:
    void OpenDialog();
    void CloseDialog();

    XrHeadset& headset_;
    XrInputSubsystem subsystem_;
    Engine* engine_ = nullptr;
    std::array<bool, ControlCount> held_{};
    std::array<bool, ControlCount> heldLastFrame_{};
    bool forgetEdges_ = false;
    bool recenterHeld_ = false;
    bool recenterPending_ = false;
    int recenters_ = 0;
    // The dialog's view of the buttons: a press counts as an answer only when it went down while it was open.
    std::array<bool, ControlCount> dialogHeld_{};
    // A button that answered the dialog, kept from the ride until let go.
    std::array<bool, ControlCount> suppressed_{};
    GameObject* dialog_ = nullptr;
    bool dialogWanted_ = false;
    bool quitConfirmed_ = false;
    // The camera the head drives, and where on its parent the rider's eyes are.
    Transform* head_ = nullptr;
    Vector3 eyePoint_;
    Quaternion rootHeading_ = Quaternion::Identity();
    struct HandPose {
        bool known = false;
        Vector3 position;
        Quaternion rotation = Quaternion::Identity();
    };
    std::array<HandPose, 2> hands_{};
};

}  // namespace velmora
