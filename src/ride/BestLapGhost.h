#pragma once

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "ride/LapStore.h"

namespace velmora {

class Animator;
class BigWaypointCircuit;
class BigWaypointProgressTracker;
class GameObject;
class Target;
class TextMesh3D;

/// Races the rider against their best lap. It times every lap that the lap counter counts (from one count to
/// the next, in ride time: frame times summed, pauses left out; a count set from outside, as a continued ride
/// sets it, is no lap start, so the lap in progress then is not timed), with the distance the progress tracker had
/// reached at every whole second, and stores it in the user's lap file of the route and direction (written on
/// a thread of its own, atomically). While a lap runs and the route has a best lap (the fastest complete one,
/// this ride's included), the ghost bike rides along the route, beside the road's middle, at the distance the
/// best lap had reached at the current lap's time, and the gap label shows once a second how far behind or
/// ahead the rider is ("−4.2 s" ahead, "+3.1 s" behind). The ghost only moves its own object: it has no
/// collider, and touches neither the lap counter, nor the tracker, nor the bike. A lap is added to the file as
/// it is on disk, so laps that another ride of the route stored meanwhile stay.
class BestLapGhost : public Component {
public:
    /// A lap whose distance is within this fraction of the route's length is a complete lap.
    static constexpr double CompleteLapTolerance = 0.1;

    /// The bike's progress along the route.
    BigWaypointProgressTracker* tracker = nullptr;
    /// The lap counter whose counts start and end laps.
    Target* laps = nullptr;
    /// The route (its key and direction name the lap file).
    BigWaypointCircuit* circuit = nullptr;
    /// The ghost bike: moved along the route, shown only while there is a best lap to ride.
    GameObject* ghost = nullptr;
    /// Animations of the ghost's rider and wheels; may be absent.
    Animator* riderAnimator = nullptr;
    Animator* wheelsAnimator = nullptr;
    /// Shows the gap to the ghost; may be absent.
    TextMesh3D* gapLabel = nullptr;
    /// How far to the right of the route's middle the ghost rides, metres (negative: to the left).
    float sideOffset = -1.5f;
    /// The folder of the lap files; "" = the user's data folder ($XDG_DATA_HOME/velmora, else
    /// ~/.local/share/velmora).
    std::string folder;
    /// Whether finished laps are written to the lap file.
    bool storeLaps = true;

    BestLapGhost();
    ~BestLapGhost() override;

    void OnStart() override;
    void OnLateUpdate() override;
    void OnDestroy() override;

    /// The rider's time behind the ghost now, seconds (negative: ahead); none without a lap and a best lap.
    std::optional<double> gap() const { return gap_; }
    /// The gap as the label shows it: "−4.2 s" (with a minus sign, U+2212), "+3.1 s", "0.0 s".
    static std::string GapText(double seconds);
    /// The best lap the ghost rides, if any.
    const std::optional<LapProfile>& best() const { return best_; }
    /// How many laps of the route are known so far: those read from the file, then this ride's.
    std::size_t lapsKnown() const { return lapsKnown_; }
    /// This ride's last finished lap, as it was stored. Only that one is kept: a long ride's earlier laps
    /// are on file, not in memory.
    const std::optional<StoredLap>& lastLap() const { return lastLap_; }
    /// The route's key and direction name, from start.
    const std::string& routeKey() const { return routeKey_; }
    const std::string& direction() const { return direction_; }
    /// Where the ghost is along the route (the tracker's distance), while it is shown.
    std::optional<double> ghostProgress() const { return ghostProgress_; }
    /// Waits for a lap write in progress; true when none failed. For tests and the end of a ride.
    bool FinishWrites();

private:
    void StartLap(double progress);
    void FinishLap(double progress);
    void Sample(double lapTime, double lapDistance);
    void PlaceGhost(double lapTime, double lapDistance);
    void CollectWrite(bool wait);

    std::string routeKey_;
    std::string direction_;
    std::optional<LapStore> store_;
    double routeLength_ = 0.0;
    std::size_t lapsKnown_ = 0;
    std::optional<StoredLap> lastLap_;
    std::optional<LapProfile> best_;

    bool counting_ = false;
    int lastCount_ = 0;
    std::uint64_t lastContacts_ = 0;
    double rideClock_ = 0.0;
    bool lapRunning_ = false;
    double lapStartClock_ = 0.0;
    double lapStartProgress_ = 0.0;
    double lastLapTime_ = 0.0;
    double lastLapDistance_ = 0.0;
    std::vector<float> samples_;
    long shownSecond_ = -1;
    std::optional<double> gap_;
    std::optional<double> ghostProgress_;
    std::optional<double> ghostLapDistance_;
    std::future<std::string> write_;
    bool writeFailed_ = false;
};

}  // namespace velmora
