#include "route/BetterWaypointFollower.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/engine/Engine.h"
#include "platform/engine/GizmoSink.h"
#include "platform/engine/Transform.h"
#include "platform/engine/UnsetReference.h"

namespace velmora {

namespace {
// Added to the look-ahead when the object is put back on waypoint 0, as the route has always had it.
constexpr float ResetLookAheadExtra = 6.576f;
// Share of a frame's travel by which one carrot step moves the progress distance.
constexpr float CarrotStepShare = 0.8f;
}  // namespace

int BetterWaypointFollower::WaypointCount() const {
    return circuit ? static_cast<int>(circuit->Waypoints().size()) : 0;
}

void BetterWaypointFollower::InitializeSpeeds() {
    const auto n = static_cast<std::size_t>(WaypointCount());
    if (waypointSpeedFactors.size() == n) return;
    waypointSpeedFactors.assign(n, 1.0f);
    initialSpeed = routeSpeed;
}

void BetterWaypointFollower::InitializeInvoke() {
    const auto n = static_cast<std::size_t>(WaypointCount());
    // Only the component table's size decides, so the others are replaced with it.
    if (invokeObject.size() == n) return;
    invokeWaypointEnabled.assign(n, false);
    invokeNames.assign(n, std::string());
    invokeDelay.assign(n, 0.0f);
    invokeObject.assign(n, nullptr);
    initialSpeed = routeSpeed;
}

void BetterWaypointFollower::OnStart() {
    distances_.clear();
    if (!circuit) {
        WarnUnsetReference(*this, "circuit", "the object stays where it is");
        return;
    }
    const int n = WaypointCount();
    if (n < 2) return;
    const auto& waypoints = circuit->Waypoints();
    for (Transform* waypoint : waypoints)
        if (!waypoint) return;
    // The follower's own table, so the per-frame passage test reads floats and not the scene's objects.
    distances_.assign(static_cast<std::size_t>(n) + 1, 0.0f);
    for (int k = 1; k < n; ++k)
        distances_[k] = (waypoints[k]->position() - waypoints[k - 1]->position()).Magnitude() + distances_[k - 1];
    distances_[n] = (waypoints[n - 1]->position() - waypoints[0]->position()).Magnitude() + distances_[n - 1];
    ResetBigWaypointCircuit();
}

void BetterWaypointFollower::ResetBigWaypointCircuit() {
    progressDistance_ = 0.0f;
    if (distances_.empty()) return;
    transform().SetPosition(circuit->Waypoints()[0]->position());
    transform().LookAt(circuit->GetRoutePosition(lookAheadDistance + ResetLookAheadExtra), Vector3::Up());
    currentSpeed_ = varyingSpeed ? initialSpeed : routeSpeed;
}

void BetterWaypointFollower::ScheduleCall(int index) {
    const auto k = static_cast<std::size_t>(index);
    if (k >= invokeWaypointEnabled.size() || !invokeWaypointEnabled[k]) return;
    if (k >= invokeNames.size() || k >= invokeDelay.size() || k >= invokeObject.size()) return;
    Component* target = invokeObject[k];
    // Only registered component types have methods callable by name.
    if (!target || !target->type()) return;
    target->Invoke(invokeNames[k], invokeDelay[k]);
}

void BetterWaypointFollower::OnUpdate() {
    if (distances_.empty()) return;
    const int n = static_cast<int>(distances_.size()) - 1;
    const float ringLength = distances_[static_cast<std::size_t>(n)];
    const float dt = engine().time().deltaTime();

    // 1. Wrap, once a frame; the circuit wraps whatever excess remains when queried.
    if (progressDistance_ > ringLength) progressDistance_ = progressDistance_ - ringLength;

    // 2. Waypoint passage: only the stretch the progress distance lies in at the start of a frame counts.
    for (int i = 0; i + 1 <= n; ++i) {
        if (progressDistance_ < distances_[static_cast<std::size_t>(i) + 1]) {
            if (i != lastWaypoint_ && invokeMethods) ScheduleCall(i);
            lastWaypoint_ = i;
            break;
        }
    }

    // 3. Speed.
    if (varyingSpeed) {
        const auto k = static_cast<std::size_t>(lastWaypoint_);
        const float factor = k < waypointSpeedFactors.size() ? waypointSpeedFactors[k] : 1.0f;
        waypointSpeed_ = waypointPower_(routeSpeed, factor) - 0.99f;
        acceleration_ = accelerationPower_(routeSpeed, rateOfChange);
        if (std::fabs(currentSpeed_ - waypointSpeed_) > acceleration_ / 50.0f) {
            const float sign = waypointSpeed_ < currentSpeed_ ? -1.0f : 1.0f;
            currentSpeed_ = currentSpeed_ + (acceleration_ * sign) * dt;
        } else {
            currentSpeed_ = waypointSpeed_;
        }
    } else {
        currentSpeed_ = routeSpeed;
    }

    // 4. Carrot: push it along until it lies CarrotLead ahead (route points by position only: GetRoutePoint's
    // position is GetRoutePosition's, and its direction is not used here). Bounded, as a zero step, a tiny step or a
    // route lying wholly within CarrotLead of the object would never get there.
    const Vector3 position = transform().position();
    const float step = (dt * currentSpeed_) * CarrotStepShare;
    const bool stepMoves = step != 0.0f && std::isfinite(step);
    float advanced = 0.0f;
    int steps = 0;
    bool clear = false;
    do {
        progressDistance_ = progressDistance_ + step;
        nextPosition_ = circuit->GetRoutePosition(progressDistance_);
        nextDelta_ = nextPosition_ - position;
        clear = nextDelta_.Magnitude() >= CarrotLead;
        advanced += std::fabs(step);
        ++steps;
    } while (!clear && stepMoves && advanced < ringLength && steps < MaxCarrotSteps);

    // 5. Move straight toward the carrot, only while it is far enough ahead to be a direction worth taking.
    if (clear) {
        nextDelta_ = (nextDelta_ / nextDelta_.Magnitude()) * currentSpeed_;
        transform().SetPosition(position + nextDelta_ * dt);
    } else {
        nextDelta_ = Vector3{};
    }

    // 6. Face a point further along.
    transform().LookAt(circuit->GetRoutePosition(progressDistance_ + lookAheadDistance), Vector3::Up());
}

float BetterWaypointFollower::Power::operator()(float newBase, float newExponent) {
    if (!known || std::bit_cast<std::uint32_t>(newBase) != std::bit_cast<std::uint32_t>(base) ||
        std::bit_cast<std::uint32_t>(newExponent) != std::bit_cast<std::uint32_t>(exponent)) {
        known = true;
        base = newBase;
        exponent = newExponent;
        result = std::pow(newBase, newExponent);
    }
    return result;
}

void BetterWaypointFollower::OnDrawGizmos(GizmoSink& gizmos, bool) {
    if (!engine().isPlaying() || !circuit || distances_.empty()) return;
    gizmos.SetColor(Color::Green());
    gizmos.DrawWireSphere(circuit->GetRoutePosition(progressDistance_), 1.0f);
    gizmos.SetColor(Color::Yellow());
    gizmos.DrawLine(transform().position(), transform().position() + transform().forward());
}

}  // namespace velmora
