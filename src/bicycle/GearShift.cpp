#include "bicycle/GearShift.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bicycle/BicyclePowerSim.h"
#include "bicycle/BicycleSplineController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/UnsetReference.h"
#include "platform/render/TextMesh3D.h"
#include "platform/vr/VrRuntime.h"

namespace velmora {

namespace {

// A limit as a rider reads it: whole numbers without decimals, others with one ("25", "17.2").
std::string LimitText(float limit) {
    char text[32];
    const double rounded = std::round(static_cast<double>(limit) * 10.0) / 10.0;
    if (rounded == std::floor(rounded))
        std::snprintf(text, sizeof text, "%.0f", rounded);
    else
        std::snprintf(text, sizeof text, "%.1f", rounded);
    return text;
}

}  // namespace

void GearShift::OnStart() {
    if (!controller) controller = GetComponent<BicycleSplineController>();
    if (controller) model_ = controller->GetComponent<BicyclePowerSim>();
    if (!controller)
        WarnUnsetReference(*this, "controller (and the object has no BicycleSplineController)",
                           "the gear buttons do nothing");
    if (!label) WarnUnsetReference(*this, "label", "the level is not shown");
    WriteLabel();
}

int GearShift::level() const { return controller ? controller->speedIndex : 0; }

bool GearShift::Shift(int steps) {
    if (!controller || !model_ || model_->maxSpeedArray.empty()) return false;
    const int last = static_cast<int>(model_->maxSpeedArray.size()) - 1;
    // A level set outside the table (it rides with a limit of 0) comes back into it at the first change.
    const long wanted = static_cast<long>(controller->speedIndex) + steps;
    const int next = static_cast<int>(std::clamp<long>(wanted, 0, last));
    if (next == controller->speedIndex) return false;
    controller->speedIndex = next;
    WriteLabel();
    return true;
}

std::string GearShift::LabelText() const {
    const int current = level();
    float limit = 0.0f;
    std::string unit = "km/h";
    if (model_) {
        if (current >= 0 && current < static_cast<int>(model_->maxSpeedArray.size()))
            limit = model_->maxSpeedArray[static_cast<std::size_t>(current)];
        if (model_->useMPH) unit = "mph";
    }
    return "Level " + std::to_string(current) + "\n" + LimitText(limit) + " " + unit;
}

void GearShift::WriteLabel() {
    if (label) label->SetText(LabelText());
}

void GearShift::OnLateUpdate() {
    if (!controller) return;
    // This frame was ridden at the level in use; a change counts from the next frame. The first frame's time
    // was spent before the bike rode (in the scene before, or none), as the ride's own timer has it.
    if (countFrames_) secondsAtLevel_[controller->speedIndex] += engine().time().deltaTime();
    countFrames_ = true;
    const VrRuntime* vr = engine().GetService<VrRuntime>();
    if (!vr) return;
    const int steps = (vr->GetDown(VrButton::GearUp) ? 1 : 0) - (vr->GetDown(VrButton::GearDown) ? 1 : 0);
    if (steps != 0) Shift(steps);
}

}  // namespace velmora
