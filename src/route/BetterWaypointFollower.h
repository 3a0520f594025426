#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/math/Vector3.h"
#include "route/BigWaypointCircuit.h"

namespace velmora {

/// Moves its object around the route by itself, without physics: every frame a carrot point is pushed along
/// the route until it lies at least 10 units (straight line) ahead of the object, the object moves straight
/// toward it at the current speed and turns to face a point `lookAheadDistance` further on. The speed is
/// `routeSpeed`, or with `varyingSpeed` a per-stretch target speed approached at a set acceleration. Entering
/// a stretch can schedule a named method of a chosen component. Each follower keeps its own progress and
/// distance table; all share the circuit.
///
/// Distances are world units along the route's chords, speeds units per second, times seconds. Per-waypoint
/// tables are indexed by waypoint k = 0 .. n - 1; entry k belongs to the stretch from waypoint k to k + 1.
///
/// Inputs the follower does not expect, and what it does:
/// - no circuit, fewer than two waypoints or an unset waypoint at start: no distance table; the follower
///   stays where it is and does nothing each frame.
/// - a `waypointSpeedFactors` table shorter than the waypoint count: a missing factor counts as 1.
/// - invoke tables shorter than the waypoint count, an entry without a component, or a component that is
///   not a registered (script) type: that stretch schedules nothing. A method name the component does not
///   have is left to the engine, which logs one line and calls nothing.
/// - a carrot that cannot get 10 units ahead this frame (a zero step from a zero frame time or speed, a
///   route lying wholly within 10 units of the object, or a tiny step that would need more than
///   `MaxCarrotSteps` steps): the carrot loop ends after one ring length of advance or `MaxCarrotSteps`
///   steps (at least one step either way), and the object does not move this frame (its velocity is zero);
///   it still turns to face ahead. The carrot keeps what it gained, so a tiny step catches up over frames.
class BetterWaypointFollower : public Component {
public:
    /// Straight-line distance the carrot keeps ahead of the object when the object moves.
    static constexpr float CarrotLead = 10.0f;
    /// Most carrot steps in one frame.
    static constexpr int MaxCarrotSteps = 20000;

    /// The route (scene reference, required).
    BigWaypointCircuit* circuit = nullptr;
    /// Speed with `varyingSpeed` off; base of the per-waypoint speeds and of the acceleration otherwise.
    float routeSpeed = 50.0f;
    /// How far beyond the progress distance the point lies that the object faces.
    float lookAheadDistance = 100.0f;
    /// Per-waypoint target speeds on or off.
    bool varyingSpeed = false;
    /// Speed at reset with `varyingSpeed` on.
    float initialSpeed = 0.0f;
    /// Acceleration = `routeSpeed` to the power `rateOfChange` (units per second per second).
    float rateOfChange = 1.0f;
    /// Per waypoint: exponent of that stretch's target speed (`routeSpeed` ^ factor - 0.99).
    std::vector<float> waypointSpeedFactors;
    /// Master switch of the timed calls.
    bool invokeMethods = false;
    /// Per waypoint: whether entering its stretch schedules a call.
    std::vector<bool> invokeWaypointEnabled;
    /// Per waypoint: registered parameterless method to call ("" for none).
    std::vector<std::string> invokeNames;
    /// Per waypoint: delay of the call in seconds of game time.
    std::vector<float> invokeDelay;
    /// Per waypoint: the component whose method is called (not owned; null for none).
    std::vector<Component*> invokeObject;

    /// Makes `waypointSpeedFactors` one entry per waypoint (all 1, and `initialSpeed` = `routeSpeed`) unless it
    /// already has that size. Editing aid; nothing in the running ride calls it.
    void InitializeSpeeds();
    /// Makes the four invoke tables one entry per waypoint (disabled, no name, no delay, no component, and
    /// `initialSpeed` = `routeSpeed`) unless `invokeObject` already has that size. Editing aid.
    void InitializeInvoke();
    /// Puts the object back on waypoint 0 facing ahead, restarts its progress and resets its speed.
    void ResetBigWaypointCircuit();

    /// Builds the distance table from the circuit's (final) waypoint order, then resets.
    void OnStart() override;
    /// Wrap, waypoint passage, speed, carrot, move, face.
    void OnUpdate() override;
    /// While running: the carrot as a green wire sphere, the forward axis as a yellow line.
    void OnDrawGizmos(GizmoSink& gizmos, bool selected) override;

    /// Running chord distance of each waypoint from waypoint 0 (n + 1 entries, the last the ring length);
    /// empty when the follower could not start.
    const std::vector<float>& distances() const { return distances_; }
    float progressDistance() const { return progressDistance_; }
    float currentSpeed() const { return currentSpeed_; }
    std::int32_t lastWaypoint() const { return lastWaypoint_; }
    float waypointSpeed() const { return waypointSpeed_; }
    float acceleration() const { return acceleration_; }
    /// The carrot point of the last frame.
    Vector3 nextPosition() const { return nextPosition_; }
    /// The last frame's velocity (zero when the object held its place).
    Vector3 nextDelta() const { return nextDelta_; }

private:
    int WaypointCount() const;
    /// Schedules the call of stretch `index` when its entries are complete.
    void ScheduleCall(int index);

    std::vector<float> distances_;
    float progressDistance_ = 0.0f;
    float currentSpeed_ = 0.0f;
    std::int32_t lastWaypoint_ = 0;
    float waypointSpeed_ = 0.0f;
    float acceleration_ = 0.0f;
    Vector3 nextPosition_{};
    Vector3 nextDelta_{};
    /// std::pow of the last base and exponent (by their bits), which stay the same for many frames.
    struct Power {
        float operator()(float base, float exponent);
        bool known = false;
        float base = 0.0f, exponent = 0.0f, result = 0.0f;
    };
    Power waypointPower_, accelerationPower_;
};

}  // namespace velmora
