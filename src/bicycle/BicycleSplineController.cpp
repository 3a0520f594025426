#include "bicycle/BicycleSplineController.h"

#include <algorithm>
#include <cmath>

#include "bicycle/BicyclePowerSim.h"
#include "platform/bullet/PhysicsWorld.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Transform.h"
#include "platform/engine/UnsetReference.h"
#include "platform/math/Mathf.h"
#include "platform/render/Animator.h"

namespace velmora {

namespace {
float Acos(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }
float Tan(float x) { return static_cast<float>(std::tan(static_cast<double>(x))); }
}  // namespace

BicycleSplineController::BicycleSplineController() = default;

BicycleSplineController::~BicycleSplineController() = default;

void BicycleSplineController::OnStart() {
    bicycleSim = GetComponent<BicyclePowerSim>();
    if (!bicycleSim) WarnUnsetReference(*this, "the BicyclePowerSim on its object", "the bike does not move");
    if (!target) WarnUnsetReference(*this, "target", "the bike does not move");
    if (!riderAnimator) WarnUnsetReference(*this, "riderAnimator", "the rider does not pedal");
    if (!wheelsAnimator) WarnUnsetReference(*this, "wheelsAnimator", "the wheels do not turn");
}

float BicycleSplineController::RiderAnimationSpeed(float watts) {
    if (watts == 0.0f) return 0.5f;
    return std::min(2.0f, watts / 50.0f);
}

float BicycleSplineController::WheelAnimationSpeed(float metresPerSecond) { return std::min(1.0f, metresPerSecond); }

void BicycleSplineController::OnUpdate() {
    // Without its model or target the controller has nothing to drive or steer toward.
    if (!bicycleSim || !target) return;
    Transform& bike = transform();
    float dt = engine().time().deltaTime();

    // 1-4. Ground under the bike: one ray from a unit above its origin, straight down, unlimited.
    hit.reset();
    Vector3 position = bike.position();
    snapYPosition = position.y;
    normal = Vector3::Up();
    if (PhysicsWorld* physics = engine().GetService<PhysicsWorld>()) {
        hit = physics->Raycast({position.x, position.y + 1.0f, position.z}, Vector3::Down());
        if (hit) {
            snapYPosition = hit->point.y;
            normal = hit->normal;
        }
    }

    // 5-6. Slope along the heading: the heading projected onto the ground plane rises or falls.
    temp = Vector3::Cross(normal, bike.forward());
    d = Vector3::Cross(temp, normal);
    float sign = d.y >= 0.0f ? 1.0f : -1.0f;
    angle = sign * Acos(Mathf::Clamp(normal.y, -1.0f, 1.0f));

    // 7-8. Smoothed grade into the model, then one model step.
    bicycleSim->slopeGrade = Mathf::Lerp(bicycleSim->slopeGrade, Tan(angle) * 100.0f, 5.0f * dt);
    power = bicycleSim->VehicleMoving(speedIndex);

    // 9-10. Toward the target at the model's velocity, at the height found before the move.
    float velocity = bicycleSim->currentVelocity;
    direction = (target->position() - position).Normalized();
    newPos = position + direction * velocity * dt;
    newPos.y = snapYPosition;
    bike.SetPosition(newPos);

    // 11-12. Heading toward the target, flat.
    viewingVector = target->position() - bike.position();
    viewingVector.y = 0.0f;
    if (viewingVector != Vector3::Zero()) {
        targetRotation = Quaternion::LookRotation(viewingVector, Vector3::Up());
        bike.SetRotation(Quaternion::Slerp(bike.rotation(), targetRotation, 2.0f * dt));
    }

    // 13. Tilt onto the ground plane, keeping the heading just set.
    slopeRotation = Quaternion::LookRotation(Vector3::Cross(bike.right(), normal), normal);
    bike.SetRotation(Quaternion::Slerp(bike.rotation(), slopeRotation, 5.0f * dt));

    // 14-15. Animation speeds.
    if (riderAnimator) riderAnimator->speed = RiderAnimationSpeed(power);
    if (wheelsAnimator) wheelsAnimator->speed = WheelAnimationSpeed(velocity);
}

}  // namespace velmora
