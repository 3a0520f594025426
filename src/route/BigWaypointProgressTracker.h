#pragma once

#include <cstdint>

#include "platform/engine/Component.h"
#include "route/BigWaypointCircuit.h"

namespace velmora {

/// Tracks how far along the route its object has come and keeps a target object ahead of it: smoothly
/// ahead by a speed-dependent distance, or from waypoint to waypoint. It reads its object's position and
/// never moves it.
class BigWaypointProgressTracker : public Component {
public:
    enum ProgressStyle : std::int32_t { SmoothAlongRoute = 0, PointToPoint = 1 };

    BigWaypointCircuit* circuit = nullptr;
    /// Scene-editable settings.
    float lookAheadForTargetOffset = 5.0f;
    float lookAheadForTargetFactor = 0.1f;
    float lookAheadForSpeedOffset = 10.0f;
    float lookAheadForSpeedFactor = 0.2f;
    ProgressStyle progressStyle = SmoothAlongRoute;
    float pointToPointThreshold = 4.0f;
    /// The target the tracker places; created at start when the scene gives none.
    Transform* target = nullptr;

    /// The route point at the progress distance as of the last frame.
    const RoutePoint& progressPoint() const { return progressPoint_; }
    /// Puts the progress back to the start of the route.
    void Reset();
    /// Continues a ride from `distance` along the route, the object already placed there: the progress takes
    /// that distance and the speed estimate starts afresh from the object's position (so the jump is not taken
    /// for speed).
    void ContinueFrom(float distance);

    float progressDistance() const { return progressDistance_; }
    int progressNum() const { return progressNum_; }
    float speed() const { return speed_; }

    void OnStart() override;
    void OnUpdate() override;
    void OnDrawGizmos(GizmoSink& gizmos, bool selected) override;

private:
    void ProgressStep(float factor);

    RoutePoint progressPoint_;
    float progressDistance_ = 0.0f;
    std::int32_t progressNum_ = 0;
    Vector3 lastPosition_{};
    float speed_ = 0.0f;
};

}  // namespace velmora
