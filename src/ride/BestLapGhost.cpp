#include "ride/BestLapGhost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/UnsetReference.h"
#include "platform/render/Animator.h"
#include "platform/render/TextMesh3D.h"
#include "ride/Target.h"
#include "route/BigWaypointCircuit.h"
#include "route/BigWaypointProgressTracker.h"
#include "route/RouteKey.h"

namespace velmora {

namespace {
// Room for a lap of an hour before the samples grow.
constexpr std::size_t ReservedSamples = 3601;
}  // namespace

BestLapGhost::BestLapGhost() = default;

BestLapGhost::~BestLapGhost() {
    // A lap being written is finished before the ride goes away.
    if (write_.valid()) write_.wait();
}

std::string BestLapGhost::GapText(double seconds) {
    const double tenths = std::round(seconds * 10.0) / 10.0;
    char number[32];
    std::snprintf(number, sizeof number, "%.1f", std::fabs(tenths));
    if (tenths == 0.0) return std::string(number) + " s";
    return (tenths < 0.0 ? "\u2212" : "+") + std::string(number) + " s";
}

void BestLapGhost::OnStart() {
    if (ghost) ghost->SetActive(false);
    if (gapLabel) gapLabel->SetText("");
    if (!circuit) WarnUnsetReference(*this, "circuit", "no laps are timed and no ghost rides");
    if (!tracker) WarnUnsetReference(*this, "tracker", "no laps are timed and no ghost rides");
    if (!laps) WarnUnsetReference(*this, "laps", "no laps are timed and no ghost rides");
    if (!ghost) WarnUnsetReference(*this, "ghost", "the best lap is not shown");
    if (!gapLabel) WarnUnsetReference(*this, "gapLabel", "the gap to the best lap is not shown");
    if (!riderAnimator) WarnUnsetReference(*this, "riderAnimator", "the ghost's rider does not pedal");
    if (!wheelsAnimator) WarnUnsetReference(*this, "wheelsAnimator", "the ghost's wheels do not turn");
    if (!circuit || !tracker || !laps) return;
    routeKey_ = RouteKey(*circuit);
    direction_ = RouteDirectionName(circuit->direction);
    if (routeKey_.empty()) return;
    if (!circuit->distances().empty()) routeLength_ = circuit->distances().back();
    store_.emplace(folder.empty() ? LapStore::DefaultFolder() : std::filesystem::path(folder));
    // Read once, as the ride starts; a damaged file is reported here, once, and its laps left out.
    LapFile file = store_->Load(routeKey_, direction_);
    if (file.damage) engine().log().Warning("laps: " + *file.damage + "; its laps are not used");
    if (const StoredLap* best = file.Best()) best_ = best->profile;
    lapsKnown_ = file.laps.size();
    lastCount_ = laps->cntLap;
    lastContacts_ = laps->contactCount();
    samples_.reserve(ReservedSamples);
}

void BestLapGhost::StartLap(double progress) {
    lapRunning_ = true;
    lapStartClock_ = rideClock_;
    lapStartProgress_ = progress;
    lastLapTime_ = 0.0;
    lastLapDistance_ = 0.0;
    ghostLapDistance_.reset();
    samples_.clear();
    samples_.push_back(0.0f);
}

void BestLapGhost::Sample(double lapTime, double lapDistance) {
    // The distance at every whole second passed since the last frame, on the line between the two frames.
    for (auto k = static_cast<double>(samples_.size()); k <= lapTime; k += 1.0) {
        const double span = lapTime - lastLapTime_;
        const double f = span > 0.0 ? (k - lastLapTime_) / span : 1.0;
        const double d = lastLapDistance_ + (lapDistance - lastLapDistance_) * std::clamp(f, 0.0, 1.0);
        samples_.push_back(static_cast<float>(std::max(d, static_cast<double>(samples_.back()))));
    }
    lastLapTime_ = lapTime;
    lastLapDistance_ = lapDistance;
}

void BestLapGhost::FinishLap(double progress) {
    const double lapTime = rideClock_ - lapStartClock_;
    const double lapDistance = std::max(0.0, progress - lapStartProgress_);
    Sample(lapTime, lapDistance);
    lapRunning_ = false;
    if (!(lapTime > 0.0) || !(lapDistance > 0.0)) return;
    StoredLap lap;
    lap.date = engine().Now().ToIsoString();
    lap.complete = routeLength_ > 0.0 && std::fabs(lapDistance - routeLength_) <= CompleteLapTolerance * routeLength_;
    lap.profile = LapProfile(samples_, lapTime, lapDistance);
    if (lap.complete && (!best_ || lapTime < best_->seconds())) best_ = lap.profile;
    ++lapsKnown_;
    lastLap_ = std::move(lap);
    if (!storeLaps || !store_) return;
    // One write at a time; laps are minutes apart, so the one before is long done.
    CollectWrite(true);
    write_ =
        std::async(std::launch::async, [store = *store_, key = routeKey_, direction = direction_, lap = *lastLap_] {
            std::string error;
            if (store.Append(key, direction, lap, error)) return std::string();
            return error.empty() ? std::string("not written") : error;
        });
}

void BestLapGhost::CollectWrite(bool wait) {
    if (!write_.valid()) return;
    if (!wait && write_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    const std::string error = write_.get();
    if (error.empty()) return;
    writeFailed_ = true;
    engine().log().Warning("laps: lap not stored: " + error);
}

bool BestLapGhost::FinishWrites() {
    CollectWrite(true);
    return !writeFailed_;
}

void BestLapGhost::PlaceGhost(double lapTime, double lapDistance) {
    const double distance = best_->DistanceAt(lapTime);
    const double previous = ghostLapDistance_ ? *ghostLapDistance_ : distance;
    ghostLapDistance_ = distance;
    // Measured from where the rider is on the ring now, so that the place stays as fine as the tracker's own
    // (the whole distance ridden grows past what a float resolves well; the tracker's progress does not).
    ghostProgress_ = static_cast<double>(tracker->progressDistance()) + (distance - lapDistance);
    if (!ghost) return;
    if (!ghost->activeSelf()) ghost->SetActive(true);
    const RoutePoint point = circuit->GetRoutePoint(static_cast<float>(*ghostProgress_));
    Transform& pose = ghost->transform();
    if (point.direction != Vector3::Zero()) {
        const Vector3 right = Vector3::Cross(Vector3::Up(), point.direction).Normalized();
        pose.SetPosition(point.position + right * sideOffset);
        pose.SetRotation(Quaternion::LookRotation(point.direction, Vector3::Up()));
    } else {
        pose.SetPosition(point.position);
    }
    const float dt = engine().time().deltaTime();
    const float velocity = dt > 0.0f ? static_cast<float>(distance - previous) / dt : 0.0f;
    if (wheelsAnimator) wheelsAnimator->speed = std::clamp(velocity, 0.0f, 1.0f);
    if (riderAnimator) riderAnimator->speed = velocity > 0.1f ? 1.0f : 0.0f;
}

void BestLapGhost::OnLateUpdate() {
    CollectWrite(false);
    if (!store_) return;
    // Ride time: this frame's time counts from the second frame on (the first one's was spent before the ride).
    if (counting_) rideClock_ += engine().time().deltaTime();
    counting_ = true;
    const double progress = tracker->travelledDistance();
    if (laps->cntLap != lastCount_) {
        lastCount_ = laps->cntLap;
        if (laps->contactCount() != lastContacts_) {
            // The bike at the line.
            if (lapRunning_) FinishLap(progress);
            StartLap(progress);
        } else {
            // Set from outside: where the lap began is not known, so this one is not raced or stored.
            lapRunning_ = false;
            ghostProgress_.reset();
            ghostLapDistance_.reset();
            gap_.reset();
            if (ghost) ghost->SetActive(false);
            if (gapLabel) gapLabel->SetText("");
        }
    }
    lastContacts_ = laps->contactCount();
    if (!lapRunning_) return;
    const double lapTime = rideClock_ - lapStartClock_;
    const double lapDistance = std::max(0.0, progress - lapStartProgress_);
    Sample(lapTime, lapDistance);
    if (!best_) return;
    PlaceGhost(lapTime, lapDistance);
    gap_ = lapTime - best_->TimeAt(lapDistance);
    // The label once a second of ride time.
    const auto second = static_cast<long>(std::floor(rideClock_));
    if (gapLabel && second != shownSecond_) {
        shownSecond_ = second;
        gapLabel->SetText(GapText(*gap_));
    }
}

void BestLapGhost::OnDestroy() { CollectWrite(true); }

}  // namespace velmora
