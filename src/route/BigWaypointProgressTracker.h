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
    /// Continues a ride that had travelled `travelled` metres along the route (an interrupted ride resumed):
    /// progress and whole laps as the ride would have them, and the speed estimate afresh from progressPoint(),
    /// where the caller then places the object (so the jump is not taken for speed).
    void ContinueFrom(double travelled);

    /// Progress along the ring, metres. It grows with the ride until it reaches WrapDistance, when whole laps are
    /// taken out of it (counted in wrappedLaps), so that it never grows where a float can no longer tell a
    /// route point from the next: the ride behaves the same for its first WrapDistance metres and moves on for
    /// ever after.
    float progressDistance() const { return progressDistance_; }
    /// Whole laps taken out of progressDistance so far.
    std::int64_t wrappedLaps() const { return wrappedLaps_; }
    /// The whole distance ridden along the route, metres: progressDistance plus the laps taken out of it.
    double travelledDistance() const;
    /// Progress at which whole laps are taken out, metres (about ten hours at 25 km/h). A float there still
    /// resolves 1/32 m; the longest ring a scene may give is shorter, so at least one lap always comes out.
    static constexpr float WrapDistance = 262144.0f;
    int progressNum() const { return progressNum_; }
    float speed() const { return speed_; }

    void OnStart() override;
    void OnUpdate() override;
    void OnDrawGizmos(GizmoSink& gizmos, bool selected) override;

private:
    void ProgressStep(float factor);

    RoutePoint progressPoint_;
    float progressDistance_ = 0.0f;
    std::int64_t wrappedLaps_ = 0;
    float wrappedLength_ = 0.0f;
    std::int32_t progressNum_ = 0;
    Vector3 lastPosition_{};
    float speed_ = 0.0f;
};

}  // namespace velmora
