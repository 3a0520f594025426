#pragma once

#include "platform/engine/Component.h"
#include "platform/math/Vector3.h"

namespace velmora {

/// What the start-up scene's two growing bars share: the object's local scale grows from (1, 0.1, 1) to
/// (1, 2, 1) over game time 0 to 40 s, the end moving back by the game time spent paused; every frame a
/// pending Back-button event is offered to the quit confirmation under "TestScene", and every pause and
/// resume drops one. `ProgressBar` and `Frame03` differ only in how they resume.
class LoadingAnimation : public Component {
public:
    /// Binds the engine for the Back-button class (its calls need game time and the log).
    void OnCreate() override;
    /// Fixes the start and end times and scales; the object's scale is not touched.
    void OnStart() override;
    /// Offers the Back button, then sets the scale for this frame's game time while it lies in the animation.
    void OnUpdate() override;
    /// Drops a pending Back-button event; on resume moves the end time back by the paused game time.
    void OnPause(bool paused) override;

    /// Game time (seconds) at which the animation ends; 40 plus the game time spent paused.
    float endTime() const { return timeA01End; }
    /// Local scale the animation starts from.
    Vector3 startScale() const { return scaleBgn; }
    /// Fraction reached in the last animated frame (not clamped).
    float fraction() const { return deltaPrc; }

protected:
    /// `restartFromPausedScale`: on resume the start scale becomes the scale at the pause (`Frame03`).
    explicit LoadingAnimation(bool restartFromPausedScale) : restartFromPausedScale_(restartFromPausedScale) {}

private:
    float timeA01Bgn = 0.0f;
    float timeA01End = 0.0f;
    float deltaPrc = 0.0f;
    float currTime = 0.0f;
    float pauseTime = 0.0f;
    Vector3 currentEulerAngles01{};
    Vector3 scaleBgn{};
    Vector3 scaleEnd{};
    bool restartFromPausedScale_;
};

}  // namespace velmora
