#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RideSetup.h"
#include "recording/RideJournal.h"
#include "recording/RideRecord.h"

namespace velmora {
class BicyclePowerSim;
class BicycleSplineController;
class BigWaypointProgressTracker;
class GameManager;
class GameObject;
class GearShift;
class RideJournalWriter;
class Target;
}  // namespace velmora

namespace velmora::app {

/// What the recorder reads on the ride scene (found by the ride command).
struct RideObjects {
    GameObject* bike = nullptr;
    BicyclePowerSim* model = nullptr;
    BicycleSplineController* controller = nullptr;
    BigWaypointProgressTracker* tracker = nullptr;
    GearShift* gears = nullptr;
    Target* laps = nullptr;
    GameManager* manager = nullptr;
};

/// The ride's record: a sample each ride second, kept in memory for the ride files (--export) and appended to
/// the ride journal in the user's state folder; a ride that did not end cleanly is announced, continued
/// (--resume) or dropped (--discard).
class RideRecorder {
public:
    RideRecorder();
    ~RideRecorder();

    /// Before the ride: checks --export, --resume and --discard; for --resume, loads the journal and turns the
    /// options into the interrupted ride's (scene, overrides, level, a clock that goes on from its end).
    /// Nullopt to ride on, or the exit code to end with (a refusal was written to standard error, or --discard
    /// has done its work).
    std::optional<int> Prepare(RideOptions& options);
    /// Says, on standard error, what Prepare found: an interrupted ride (and how to continue or drop it), or
    /// the ride being resumed. Called once the ride's options have all been accepted.
    void Announce() const;
    /// The ride scene has started (its first fixed step ran), `rideSeconds` into this run: places a resumed ride
    /// where it stopped and opens the journal. `fast` says the frames run faster than real time (then the journal may
    /// hold a frame back so that a kill loses at most 10 s of ride).
    void Begin(Engine& engine, const RideObjects& objects, double rideSeconds, bool fast);
    /// After every frame of the ride; `rideSeconds` counts from this run's start (pauses excluded).
    void AfterFrame(double rideSeconds);
    /// The application pauses (true) or resumes (false).
    void OnPause(bool paused);
    /// The ride has ended: a last sample, the ride files, the journal removed (or kept when a file could not be
    /// written). Returns false when a ride file could not be written (the messages are on standard error).
    bool Finish();
    /// Ride seconds ridden before this run (a resumed ride), 0 otherwise.
    double resumedSeconds() const;
    bool begun() const { return begun_; }

private:
    void Sample(double rideSeconds);

    std::vector<std::string> exports_;
    std::string note_;
    std::optional<std::filesystem::path> folder_;
    RideJournalHeader header_;
    RideRecord record_;
    // The interrupted ride being continued.
    std::optional<std::filesystem::path> resumeFile_;
    std::optional<RideSample> resumeFrom_;
    // The last sample taken (or the journal's last, for a resumed ride).
    std::optional<RideSample> lastSample_;
    std::unique_ptr<RideJournalWriter> journal_;
    Engine* engine_ = nullptr;
    RideObjects objects_;
    bool begun_ = false;
    bool journalTrouble_ = false;
    bool breakPending_ = false;
    double lastSampleSeconds_ = 0.0;
    double rideSeconds_ = 0.0;
    double nextSample_ = 0.0;
};

}  // namespace velmora::app
