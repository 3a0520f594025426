/*
 * Follows its object's movement along a ring route as one growing distance and places a target
 * from it. In the smooth style, OnUpdate sets the target from last frame's progress, and
 * ProgressStep then moves the progress on. In the point-to-point style the target hops between
 * waypoints, and ProgressStep runs as well. Progress, laps taken out and the ring length at that
 * moment together give the travelled distance. lastPosition_ has to be stored at the end of each
 * update, because the next speed sample is measured from it.
 */
#include "route/BigWaypointProgressTracker.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/GizmoSink.h"
#include "platform/engine/Scene.h"
#include "platform/engine/UnsetReference.h"
#include "platform/math/Mathf.h"

namespace velmora {

void BigWaypointProgressTracker::OnStart() {
    // The target must exist before Reset, which writes through it without a check.
    if (!target) target = &scene().CreateObject(gameObject().name() + " Waypoint Target").transform();
    if (!circuit) WarnUnsetReference(*this, "circuit", "the target stays where it is");
    Reset();
}

void BigWaypointProgressTracker::Reset() {
    progressDistance_ = 0.0f;
    wrappedLaps_ = 0;
    progressNum_ = 0;
    // Only the point-to-point style places the target here; the smooth style places it on each
    // update.
    if (progressStyle == PointToPoint && circuit && !circuit->Waypoints().empty() && circuit->Waypoints()[0]) {
        Transform* waypoint = circuit->Waypoints()[0];
        target->SetPosition(waypoint->position());
        target->SetRotation(waypoint->rotation());
    }
}

void BigWaypointProgressTracker::ContinueFrom(double travelled) {
    progressDistance_ = 0.0f;
    wrappedLaps_ = 0;
    speed_ = 0.0f;
    // Written as a negation so that NaN also lands here, along with zero and negative distances.
    // The ride then starts at 0, and taking the current position as the last one makes the next
    // speed sample start from rest.
    if (!circuit || !(travelled > 0.0) || !std::isfinite(travelled)) {
        lastPosition_ = transform().position();
        return;
    }
    circuit->GetRoutePoint(0.0f);  // fills the ring's length
    const float length = circuit->Length();
    if (travelled >= WrapDistance && length > 0.0f && std::isfinite(length)) {
        // As the progress step takes laps out: whole laps counted, the remainder as the progress.
        const double laps = std::floor(travelled / length);
        // On a 1000 m ring, 262500 m travelled gives 262 laps and 500 m of progress.
        wrappedLaps_ = static_cast<std::int64_t>(laps);
        wrappedLength_ = length;
        progressDistance_ = static_cast<float>(travelled - laps * length);
    } else {
        // The cap matters only when the distance is past WrapDistance but the ring length is
        // unusable, so no laps could be taken out.
        progressDistance_ = static_cast<float>(std::min(travelled, static_cast<double>(WrapDistance)));
    }
    progressPoint_ = circuit->GetRoutePoint(progressDistance_);
    // The object goes to progressPoint; starting the speed estimate there keeps the jump from counting as speed.
    lastPosition_ = progressPoint_.position;
}

void BigWaypointProgressTracker::ProgressStep(float factor) {
    progressPoint_ = circuit->GetRoutePoint(progressDistance_);
    Vector3 delta = progressPoint_.position - transform().position();
    // A negative dot product means the progress point lies behind the object, so progress only
    // moves forward here. The amount is the straight-line gap times factor: 2 m past the point
    // with factor 0.5 adds 1 m.
    if (Vector3::Dot(delta, progressPoint_.direction) < 0.0f) progressDistance_ += delta.Magnitude() * factor;
    if (progressDistance_ >= WrapDistance) {
        // Whole laps out, in double so that the remainder is the float nearest the true one. The circuit wraps
        // every query by the ring length anyway, so the route points stay where they were.
        const float length = circuit->Length();
        if (length > 0.0f && std::isfinite(length)) {
            const double laps = std::floor(static_cast<double>(progressDistance_) / length);
            progressDistance_ = static_cast<float>(static_cast<double>(progressDistance_) - laps * length);
            wrappedLaps_ += static_cast<std::int64_t>(laps);
            wrappedLength_ = length;
        }
    }
}

double BigWaypointProgressTracker::travelledDistance() const {
    // The product is zero until the first laps are taken out, so wrappedLength_ needs no valid
    // value before then. With 262 laps of 1000 m and 500 m of progress the result is 262500.
    return static_cast<double>(wrappedLaps_) * wrappedLength_ + progressDistance_;
}

void BigWaypointProgressTracker::OnUpdate() {
    if (!circuit) return;
    const float dt = engine().time().deltaTime();
    if (progressStyle == SmoothAlongRoute) {
        // Each frame moves the estimate towards the measured speed by the fraction dt, which
        // smooths out jitter: from 0, a sample of 25 m/s over 0.02 s gives 0.5. A frame with no
        // elapsed time keeps the old estimate and avoids dividing by zero.
        if (dt > 0.0f) speed_ = Mathf::Lerp(speed_, (lastPosition_ - transform().position()).Magnitude() / dt, dt);
        // The point only: GetRoutePoint's position is this query's, without its second one for the direction.
        target->SetPosition(circuit->GetRoutePosition((progressDistance_ + lookAheadForTargetOffset) +
                                                      lookAheadForTargetFactor * speed_));
        // With the default settings the direction is taken farther ahead than the position: at
        // speed 10 the target sits 6 m ahead but faces the way the route runs 12 m ahead.
        target->SetRotation(Quaternion::LookRotation(
            circuit->GetRoutePoint((progressDistance_ + lookAheadForSpeedOffset) + lookAheadForSpeedFactor * speed_)
                .direction,
            Vector3::Up()));
        ProgressStep(0.5f);
        lastPosition_ = transform().position();
        return;
    }
    const auto& waypoints = circuit->Waypoints();
    const int n = static_cast<int>(waypoints.size());
    if (n == 0) return;
    // The index moves on before the target is placed, so the target jumps to the next waypoint in
    // the same frame. The modulo leads from the last waypoint back to 0.
    if ((target->position() - transform().position()).Magnitude() < pointToPointThreshold)
        progressNum_ = (progressNum_ + 1) % n;
    // An empty waypoint slot leaves the target where it was.
    if (Transform* waypoint = waypoints[static_cast<std::size_t>(progressNum_)]) {
        target->SetPosition(waypoint->position());
        target->SetRotation(waypoint->rotation());
    }
    ProgressStep(1.0f);
    lastPosition_ = transform().position();
}

void BigWaypointProgressTracker::OnDrawGizmos(GizmoSink& gizmos, bool) {
    if (!engine().isPlaying() || !target || !circuit) return;
    gizmos.SetColor(Color::Green());
    gizmos.DrawLine(transform().position(), target->position());
    gizmos.DrawWireSphere(circuit->GetRoutePosition(progressDistance_), 1.0f);
    gizmos.SetColor(Color::Yellow());
    gizmos.DrawLine(target->position(), target->position() + target->forward());
}

}  // namespace velmora
