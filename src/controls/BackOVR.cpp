/*
 * Records a Back press in the shared flag at each phase, and polls before this component's own
 * input refresh, so a poll reads the button state as it stood before that refresh.
 */
#include "controls/BackOVR.h"

#include "controls/CheckOVRBackButton.h"
#include "platform/engine/Engine.h"
#include "platform/vr/VrRuntime.h"

namespace velmora {

void BackOVR::OnCreate() { CheckOVRBackButton::Bind(engine()); }

void BackOVR::OnUpdate() {
    CheckOVRBackButton::CheckBackButton();
    if (auto* runtime = engine().GetService<VrRuntime>()) runtime->Update();
}

void BackOVR::OnLateUpdate() {
    CheckOVRBackButton::CheckBackButton();
    if (auto* runtime = engine().GetService<VrRuntime>()) runtime->FixedUpdate();
}

void BackOVR::OnFixedUpdate() {
    CheckOVRBackButton::CheckBackButton();
    if (auto* runtime = engine().GetService<VrRuntime>()) runtime->FixedUpdate();
}

}  // namespace velmora
