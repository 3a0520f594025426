#pragma once

#include <openxr/openxr.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/faces/FaceOptions.h"
#include "platform/xr/XrBindings.h"
#include "platform/xr/XrResultName.h"

namespace velmora {

/// The timing of one headset frame, from xrWaitFrame.
struct XrFrameTiming {
    /// When the frame will be shown (the runtime's clock, nanoseconds).
    XrTime displayTime = 0;
    /// Time between two shown frames, nanoseconds.
    XrTime period = 0;
    /// The frame is shown at all (false while the application is hidden).
    bool shouldRender = false;
};

/// Both eyes and the head at one display time, in the ride's local space (the recentred one).
struct XrEyes {
    std::array<XrView, 2> views{};
    XrPosef head{{0, 0, 0, 1}, {0, 0, 0}};
};

/// The OpenXR side of the headset face: the instance and the headset (at construction), then the session on the
/// window's OpenGL context, its reference spaces, the ride's actions with their suggested bindings, and one
/// swapchain per eye (colour, and depth where the runtime offers it). Calls go through the system's OpenXR
/// loader, which picks the active runtime. One at a time per process; main thread only.
class XrHeadset {
public:
    /// Creates the instance (with XR_KHR_opengl_enable, and XR_KHR_composition_layer_depth when offered) and
    /// finds the head-mounted display. Throws XrError: XrProblem::NoRuntime when no runtime is active,
    /// XrProblem::NoHeadset when none is connected.
    XrHeadset();
    ~XrHeadset();
    XrHeadset(const XrHeadset&) = delete;
    XrHeadset& operator=(const XrHeadset&) = delete;

    const XrHeadsetInfo& info() const { return info_; }
    /// Messages worth a line in the log (a profile the runtime did not take, say), taken once.
    std::vector<std::string> TakeNotes();

    /// Creates the session on the GLX context current on this thread, then the spaces, actions and swapchains.
    /// Throws XrError: XrProblem::SessionRefused with the runtime's result when it refuses the session.
    void StartSession();
    bool hasSession() const { return session_ != XR_NULL_HANDLE; }

    /// Reads the runtime's events: begins the session when it is ready and ends it when it is stopping.
    void PollEvents();
    XrSessionState state() const { return state_; }
    /// Frames are to be waited for, begun and ended (between xrBeginSession and xrEndSession).
    bool running() const { return running_; }
    /// The application has the rider's attention and input (XR_SESSION_STATE_FOCUSED).
    bool focused() const { return state_ == XR_SESSION_STATE_FOCUSED; }
    /// The session is over: the runtime is exiting it or lost it.
    bool ended() const { return ended_; }
    /// The session or the instance was lost (the headset went away).
    bool lost() const { return lost_; }
    /// Asks the runtime to end the session (xrRequestExitSession); its states then lead to `ended()`.
    void RequestExit();
    bool exitRequested() const { return exitRequested_; }

    /// xrWaitFrame then xrBeginFrame. Only while running.
    XrFrameTiming WaitFrame();
    /// Locates the eyes and the head at `time`. False when the runtime does not know where they are.
    bool Locate(XrTime time, XrEyes& eyes);
    /// Reads the controllers (xrSyncActions); while not focused every control reads as let go.
    void SyncActions();
    /// The boolean control is held as of the last SyncActions.
    bool Held(XrControl control) const;
    /// The right thumbstick's axes as of the last SyncActions, each -1..1 (up and right positive).
    float thumbstickX() const { return stickX_; }
    float thumbstickY() const { return stickY_; }
    /// Where a hand's controller is at `time` in the local space (hand 0 left, 1 right). False when unknown.
    bool HandPose(int hand, XrTime time, XrPosef& pose) const;
    /// Re-bases the local space at the head's position and heading (yaw) at `time`: that head pose becomes the
    /// origin looking along -z. Tilt and roll stay the rider's.
    void Recenter(XrTime time);

    /// An eye's images for one frame, as GL texture names.
    struct EyeImages {
        std::uint32_t color = 0;
        std::uint32_t depth = 0;
        int width = 0;
        int height = 0;
    };
    /// Acquires and waits for eye `eye`'s images (0 left, 1 right); release them before ending the frame.
    EyeImages AcquireEye(int eye);
    void ReleaseEye(int eye);
    /// Ends the frame: the two eyes as a projection layer in the local space (with their depth images when
    /// the runtime takes them, for clip distances `nearClip`..`farClip`), or nothing when `eyes` is null.
    void EndFrame(const XrFrameTiming& timing, const XrEyes* eyes, float nearClip, float farClip);

    /// Each action and the inputs bound to it now (empty until the runtime has picked a controller profile).
    std::vector<XrBoundAction> BoundActions() const;
    /// The interaction profile in use, or "" while none is.
    std::string CurrentProfile() const;

private:
    struct Swapchain {
        XrSwapchain handle = XR_NULL_HANDLE;
        std::vector<std::uint32_t> images;
        std::uint32_t acquired = 0;
    };
    void CreateActions();
    void CreateSwapchains();
    void DestroySession();
    XrAction ActionOf(XrControl control) const { return actions_[static_cast<int>(control)]; }
    XrPath Path(const char* text) const;
    std::string PathText(XrPath path) const;

    XrHeadsetInfo info_;
    std::vector<std::string> notes_;
    XrInstance instance_ = XR_NULL_HANDLE;
    XrSystemId system_ = XR_NULL_SYSTEM_ID;
    bool depthEnabled_ = false;
    XrSession session_ = XR_NULL_HANDLE;
    XrSpace local_ = XR_NULL_HANDLE;
    XrSpace naturalLocal_ = XR_NULL_HANDLE;
    XrSpace view_ = XR_NULL_HANDLE;
    XrActionSet actionSet_ = XR_NULL_HANDLE;
    std::array<XrAction, XrControlCount> actions_{};
    std::array<XrSpace, 2> handSpaces_{};
    std::array<XrPath, 2> handPaths_{};
    std::array<Swapchain, 2> colorChains_{};
    std::array<Swapchain, 2> depthChains_{};
    std::int64_t colorFormat_ = 0;
    std::int64_t depthFormat_ = 0;
    XrSessionState state_ = XR_SESSION_STATE_UNKNOWN;
    bool running_ = false;
    bool ended_ = false;
    bool lost_ = false;
    bool exitRequested_ = false;
    std::array<bool, XrControlCount> held_{};
    float stickX_ = 0.0f;
    float stickY_ = 0.0f;
};

}  // namespace velmora
