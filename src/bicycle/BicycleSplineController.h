#pragma once

#include <optional>

#include "platform/bullet/RaycastHit.h"
#include "platform/engine/Component.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace velmora {

class Animator;
class BicyclePowerSim;
class GameObject;
class Transform;

/// Moves the bike, with the rider on it, along the road. Every frame it finds the ground under the bike
/// with one downward ray, measures the slope along the heading, feeds the smoothed grade to the power
/// model on the same object, steps the model, moves the bike toward `target` at the model's velocity on
/// the ground, turns it toward the target, tilts it onto the slope and sets the pedalling and wheel
/// animation speeds. The ground is whatever the ray hits (colliders in the engine's PhysicsWorld).
class BicycleSplineController : public Component {
public:
    BicycleSplineController();
    ~BicycleSplineController() override;

    /// The look-ahead target the bike steers toward (moved by the route progress tracker).
    Transform* target = nullptr;
    /// The road object; the motion does not read it.
    GameObject* road = nullptr;
    /// Animation of the pedalling rider; its speed is set every frame.
    Animator* riderAnimator = nullptr;
    /// Animation of the turning wheels; its speed is set every frame.
    Animator* wheelsAnimator = nullptr;
    /// Power returned by the last model step, W.
    float power = 0.0f;
    /// Speed level passed to the model (index into its speed table).
    int speedIndex = 0;

    void OnStart() override;
    void OnUpdate() override;

    /// The power model found at start (null before).
    BicyclePowerSim* powerSim() const { return bicycleSim; }
    /// Signed slope along the heading measured this frame, radians (uphill positive).
    float slopeAngle() const { return angle; }
    /// Ground normal under the bike this frame.
    Vector3 groundNormal() const { return normal; }
    /// Result of this frame's ground ray.
    const std::optional<RaycastHit>& groundHit() const { return hit; }

    /// Rider animation speed for a power in W: min(2, power ÷ 50), but 0.5 at exactly 0 W.
    static float RiderAnimationSpeed(float watts);
    /// Wheel animation speed for a velocity in m/s: min(1, velocity).
    static float WheelAnimationSpeed(float metresPerSecond);

private:
    BicyclePowerSim* bicycleSim = nullptr;
    std::optional<RaycastHit> hit;
    float snapYPosition = 0.0f;
    Vector3 normal{0.0f, 1.0f, 0.0f};
    float angle = 0.0f;
    Vector3 temp{};
    Vector3 d{};
    Vector3 direction{};
    Vector3 newPos{};
    Vector3 viewingVector{};
    Quaternion targetRotation{};
    Quaternion slopeRotation{};
};

}  // namespace velmora
