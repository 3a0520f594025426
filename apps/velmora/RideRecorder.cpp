#include "RideRecorder.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>

#include "bicycle/BicyclePowerSim.h"
#include "bicycle/BicycleSplineController.h"
#include "bicycle/GearShift.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/time/DateTime.h"
#include "platform/time/TimeSpan.h"
#include "recording/RideFileExport.h"
#include "recording/RideJournalStore.h"
#include "recording/RideJournalWriter.h"
#include "recording/RideTime.h"
#include "ride/GameManager.h"
#include "ride/Target.h"
#include "route/BigWaypointProgressTracker.h"

namespace velmora::app {

namespace {

// Where a route without a place on the map is put in ride files: the shore of Lake Bled, Slovenia, whose
// loop is about the built-in route's length.
constexpr GeographicPosition FallbackOrigin{46.3640, 14.0938, 475.0};

std::string Clock(double seconds) {
    const long long whole = std::llround(std::max(0.0, seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, (whole / 60) % 60, whole % 60);
    return text;
}

// "started 2026-05-01 09:30, 12.3 km in 0:41:10".
std::string Describe(const RideJournalContents& contents) {
    std::string started = DateTime(contents.header.startWallTicks).ToIsoString();
    started[10] = ' ';
    std::string text = "started " + started.substr(0, 16);
    if (!contents.samples.empty()) {
        char km[32];
        std::snprintf(km, sizeof km, "%.2f", contents.samples.back().distance / 1000.0);
        text += std::string(", ") + km + " km in " + Clock(contents.samples.back().rideSeconds);
    }
    return text;
}

void Say(const std::string& line) { std::cerr << "velmora: " << line << "\n"; }

}  // namespace

RideRecorder::RideRecorder() = default;
RideRecorder::~RideRecorder() = default;

double RideRecorder::resumedSeconds() const { return resumeFrom_ ? resumeFrom_->rideSeconds : 0.0; }

std::optional<int> RideRecorder::Prepare(RideOptions& options) {
    std::set<std::filesystem::path> seen;
    for (const std::string& file : options.exports) {
        if (auto problem = RideFileExport::Problem(file)) {
            Say(*problem);
            return 2;
        }
        if (!seen.insert(std::filesystem::absolute(file).lexically_normal()).second) {
            Say("--export \"" + file + "\" is given twice");
            return 2;
        }
    }
    exports_ = options.exports;
    if (options.resume && options.discard) {
        Say("--resume and --discard do not go together");
        return 2;
    }
    folder_ = RideJournalStore::DefaultFolder();
    if (!folder_) {
        if (options.resume || options.discard) {
            Say("no state folder for ride journals (neither XDG_STATE_HOME nor HOME is an absolute path)");
            return 2;
        }
        return std::nullopt;
    }
    RideJournalStore store(*folder_);
    const std::vector<std::filesystem::path> interrupted = store.FindInterrupted();
    const std::string more =
        interrupted.size() > 1 ? " (" + std::to_string(interrupted.size() - 1) + " more after it)" : "";

    if (options.discard) {
        if (interrupted.empty()) {
            Say("no interrupted ride to drop");
            return 0;
        }
        std::string what = "\"" + interrupted.front().string() + "\"";
        try {
            what = Describe(RideJournalStore::Load(interrupted.front()));
        } catch (const RideJournalError&) {
            // A damaged journal is dropped all the same.
        }
        if (auto problem = RideJournalStore::Discard(interrupted.front())) {
            Say(*problem);
            return 1;
        }
        Say("dropped the interrupted ride (" + what + ")" + more);
        return 0;
    }

    if (options.resume) {
        if (interrupted.empty()) {
            Say("no interrupted ride to resume (in \"" + folder_->string() + "\")");
            return 2;
        }
        if (!options.scene.empty() || !options.sets.empty() || !options.route.empty()) {
            Say("--resume rides the interrupted ride's own scene, route and overrides; leave out --scene, --route "
                "and --set");
            return 2;
        }
        RideJournalContents contents;
        try {
            contents = RideJournalStore::Load(interrupted.front());
        } catch (const RideJournalError& error) {
            Say(std::string(error.what()) + "; `velmora ride --discard` drops it");
            return 2;
        }
        header_ = contents.header;
        options.scene = header_.scene;
        options.route = header_.route;
        options.sets = header_.sets;
        GameManager::continuedDirection = header_.direction;
        record_.utcOffsetSeconds = header_.utcOffsetSeconds;
        record_.samples = std::move(contents.samples);
        resumeFile_ = interrupted.front();
        // Taken over now, before the ride: its lock keeps a second --resume off it, its torn tail goes.
        std::string error;
        journal_ = RideJournalWriter::Continue(*resumeFile_, contents.validBytes, error);
        if (!journal_) {
            Say(error);
            return 2;
        }
        if (!record_.samples.empty()) {
            resumeFrom_ = record_.samples.back();
            lastSample_ = record_.samples.back();
            if (options.level.empty()) options.level = std::to_string(std::max(0, resumeFrom_->level));
        }
        // The clock goes on from the journal's end, so that the ride's times never run backwards.
        const std::int64_t lastTicks =
            record_.samples.empty() ? header_.startWallTicks : record_.samples.back().wallTicks;
        const std::int64_t floor = std::min(lastTicks + TimeSpan::TicksPerSecond * 2, DateTime::MaxTicks);
        std::optional<DateTime> asked = options.clock.empty() ? std::optional<DateTime>(SystemWallClock().Now())
                                                              : DateTime::ParseIso(options.clock);
        if (asked && asked->Ticks() < floor) options.clock = DateTime(floor).ToIsoString();
        note_ = "resuming the interrupted ride (" + Describe({header_, record_.samples, 0, 0}) + ")" + more;
        if (exports_.empty()) record_.samples = {};
        return std::nullopt;
    }

    if (!interrupted.empty()) {
        try {
            note_ = "a ride did not end cleanly (" + Describe(RideJournalStore::Load(interrupted.front())) +
                    "): `velmora ride --resume` continues it, `velmora ride --discard` drops it" + more;
        } catch (const RideJournalError& error) {
            note_ = std::string("a ride did not end cleanly, but its journal cannot be read (") + error.what() +
                    "): `velmora ride --discard` drops it";
        }
    }
    header_.scene = options.scene;
    header_.sets = options.sets;
    // The route file by its full path, so that a resume from another folder finds it.
    std::error_code ignored;
    header_.route = options.route.empty() ? "" : std::filesystem::absolute(options.route, ignored).string();
    return std::nullopt;
}

void RideRecorder::Announce() const {
    if (!note_.empty()) Say(note_);
}

void RideRecorder::Begin(Engine& engine, const RideObjects& objects, double rideSeconds, bool fast) {
    engine_ = &engine;
    objects_ = objects;
    begun_ = true;
    BigWaypointCircuit* circuit = objects.tracker ? objects.tracker->circuit : nullptr;
    if (circuit && !circuit->geographicOrigin) circuit->geographicOrigin = FallbackOrigin;

    if (resumeFrom_) {
        const RideSample& from = *resumeFrom_;
        const DateTime now = engine.Now();
        // The bike where the ride stopped, facing along the route; the tracker goes on from there.
        if (circuit && objects.tracker) {
            objects.tracker->ContinueFrom(from.distance);
            const RoutePoint point = objects.tracker->progressPoint();
            objects.bike->transform().SetPosition(point.position);
            Vector3 flat(point.direction.x, 0.0f, point.direction.z);
            if (flat.SqrMagnitude() > 1e-10f)
                objects.bike->transform().SetRotation(Quaternion::LookRotation(flat, Vector3::Up()));
        }
        // The ride timer goes on from where it stood.
        if (objects.manager) {
            objects.manager->timeBegin = objects.manager->timeBegin - TimeSpan::FromSeconds(from.rideSeconds);
        }
        // The lap count, and the debounce as far into its wait as it was.
        if (objects.laps) {
            objects.laps->cntLap = from.laps;
            Target::ContinueDebounce(from.sinceLapTicks < 0
                                         ? DateTime::MinValue()
                                         : DateTime(std::max<std::int64_t>(0, now.Ticks() - from.sinceLapTicks)));
        }
    }

    // A new ride's journal is made by the writer's own thread; a resumed one was taken over before the ride.
    if (folder_ && !resumeFile_) {
        header_.startWallTicks = engine.Now().Ticks();
        header_.utcOffsetSeconds = SystemUtcOffsetSeconds();
        header_.direction = GameManager::direction;
        record_.utcOffsetSeconds = header_.utcOffsetSeconds;
        journal_ = RideJournalWriter::Create(*folder_, header_);
    }
    if (journal_) journal_->SetWaitForWriter(fast);
    breakPending_ = resumeFrom_.has_value();
    // A resumed ride's first sample stands where the journal ended, at its ride time.
    Sample(resumeFrom_ ? 0.0 : rideSeconds);
    nextSample_ = std::floor(rideSeconds) + 1.0;
}

void RideRecorder::Sample(double rideSeconds) {
    if (!objects_.bike || !engine_) return;
    RideSample sample;
    sample.rideSeconds = resumedSeconds() + rideSeconds;
    const DateTime now = engine_->Now();
    sample.wallTicks = now.Ticks();
    const Vector3 position = objects_.bike->transform().position();
    BigWaypointCircuit* circuit = objects_.tracker ? objects_.tracker->circuit : nullptr;
    std::optional<GeographicPosition> place = circuit ? circuit->ToGeographic(position) : std::nullopt;
    if (!place)
        place = GeographicPosition{FallbackOrigin.latitude, FallbackOrigin.longitude,
                                   FallbackOrigin.elevation + position.y};
    sample.latitude = std::clamp(place->latitude, -90.0, 90.0);
    sample.longitude = std::clamp(place->longitude, -180.0, 180.0);
    sample.elevation = place->elevation;
    // A resumed ride stands where the journal ended until its tracker moves on.
    sample.distance = objects_.tracker ? objects_.tracker->travelledDistance() : 0.0;
    if (lastSample_) sample.distance = std::max(sample.distance, lastSample_->distance);
    sample.speed = objects_.model ? objects_.model->currentVelocity : 0.0f;
    sample.power = objects_.controller ? objects_.controller->power : 0.0f;
    sample.laps = objects_.laps ? objects_.laps->cntLap : 0;
    sample.level = objects_.controller ? objects_.controller->speedIndex : 0;
    const DateTime lastLap = Target::TimeOfLastCount();
    sample.sinceLapTicks =
        lastLap == DateTime::MinValue() ? -1 : std::max<std::int64_t>(0, now.Ticks() - lastLap.Ticks());
    sample.afterBreak = breakPending_ && lastSample_.has_value();
    breakPending_ = false;
    if (!std::isfinite(sample.speed)) sample.speed = 0.0f;
    if (!std::isfinite(sample.power)) sample.power = 0.0f;
    if (!std::isfinite(sample.distance)) sample.distance = lastSample_ ? lastSample_->distance : 0.0;
    // The samples stay in memory only for the ride files; the journal has them on disk either way.
    if (!exports_.empty()) record_.samples.push_back(sample);
    lastSample_ = sample;
    if (journal_) {
        journal_->Append(sample);
        if (!journalTrouble_) {
            std::string error = journal_->error();
            if (!error.empty()) Say("the ride's journal is not kept: " + error);
            journalTrouble_ = !error.empty();
        }
    }
    lastSampleSeconds_ = rideSeconds;
}

void RideRecorder::AfterFrame(double rideSeconds) {
    if (!begun_) return;
    // One sample a ride second: at the first frame at or after each whole second.
    if (rideSeconds + 1e-9 >= nextSample_) {
        Sample(rideSeconds);
        nextSample_ = std::floor(rideSeconds + 1e-9) + 1.0;
    }
    rideSeconds_ = std::max(rideSeconds_, rideSeconds);
}

void RideRecorder::OnPause(bool paused) {
    if (!begun_) return;
    if (paused) {
        breakPending_ = true;
        if (journal_) journal_->Flush();
    }
}

bool RideRecorder::Finish() {
    // The ride's last moment, unless the last sample is it.
    if (begun_ && rideSeconds_ > lastSampleSeconds_ + 1e-3) Sample(rideSeconds_);
    bool written = true;
    if (!exports_.empty() && !lastSample_) {
        Say("nothing was ridden; no ride file written");
    } else {
        for (const std::string& file : exports_) {
            if (auto problem = RideFileExport::Write(record_, file)) {
                Say(*problem);
                written = false;
            }
        }
    }
    // A clean end drops the journal, unless a ride file is missing: then the journal keeps the ride.
    std::string error;
    std::optional<std::filesystem::path> kept;
    if (journal_) {
        kept = journal_->path();
        error = journal_->Finish(written);
        journal_.reset();
    }
    if (!error.empty() && !journalTrouble_) Say("ride journal: " + error);
    if (!written && kept)
        Say("the ride is kept in \"" + kept->string() +
            "\": `velmora ride --resume --duration 0 --export FILE` writes it again");
    return written;
}

}  // namespace velmora::app
