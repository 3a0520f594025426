#include "loading/LoadingAnimation.h"

#include "controls/CheckOVRBackButton.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Transform.h"
#include "platform/math/Mathf.h"

namespace velmora {

namespace {
// The label the start-up scene gives its Back-button events in the log.
constexpr const char* SceneLabel = "TestScene";
}  // namespace

void LoadingAnimation::OnCreate() { CheckOVRBackButton::Bind(engine()); }

void LoadingAnimation::OnStart() {
    timeA01Bgn = 0.0f;
    timeA01End = 40.0f;
    scaleBgn = Vector3(1.0f, 0.1f, 1.0f);
    scaleEnd = Vector3(1.0f, 2.0f, 1.0f);
}

void LoadingAnimation::OnUpdate() {
    CheckOVRBackButton::UIConfirmQuit(SceneLabel);
    const float t = engine().time().time();
    currTime = t;
    // Outside the animation the scale keeps the value of the last animated frame (no snap to the end).
    if (t < timeA01Bgn || t > timeA01End) return;
    deltaPrc = (t - timeA01Bgn) / (timeA01End - timeA01Bgn);
    const float f = Mathf::Clamp01(deltaPrc);
    transform().SetLocalScale(Vector3(scaleBgn.x + (scaleEnd.x - scaleBgn.x) * f,
                                      scaleBgn.y + (scaleEnd.y - scaleBgn.y) * f,
                                      scaleBgn.z + (scaleEnd.z - scaleBgn.z) * f));
}

void LoadingAnimation::OnPause(bool paused) {
    CheckOVRBackButton::DropBackButtonFlag();
    const float now = engine().time().time();
    if (paused) {
        pauseTime = now;
        return;
    }
    if (restartFromPausedScale_) scaleBgn = transform().localScale();
    timeA01End = timeA01End + (now - pauseTime);
}

}  // namespace velmora
