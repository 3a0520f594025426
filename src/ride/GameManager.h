#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bicycle/BicyclePowerSim.h"
#include "platform/engine/Component.h"
#include "platform/math/Color.h"
#include "platform/mpv/ConnectivityCheck.h"
#include "platform/mpv/MusicPlayer.h"
#include "platform/mpv/RadioPlayer.h"
#include "platform/render/ProceduralSky.h"
#include "platform/time/Culture.h"
#include "platform/time/DateTime.h"
#include "platform/time/TimeSpan.h"
#include "ride/Target.h"
#include "ride/TimeName.h"
#include "route/BigWaypointCircuit.h"

namespace velmora {

class Renderer;
class SceneBuildContext;
class TextMesh3D;
struct Cubemap;

/// The ride scene's manager: the ride timer (pauses excluded) and the wall clock, the travel direction, the
/// sky's start time and its stepwise advance, the frame-rate meter, the music on pause and resume, the water
/// look by time of day (`loadMaterial4Water`), the in-world panels (`PaintPanels`) and the one-off switch of the
/// display culture (`WaitSomeTime`). Registered with a creation order before the route circuit, which reads
/// the direction written here in its own creation handler.
class GameManager : public Component {
public:
    /// What one painting pass wrote: the text per panel tag (in the order Timer, Clock, Speed, Lap, Info,
    /// Angle; the Angle text as written, with its three leading spaces when it has no AM/PM), with the sky time
    /// and the water slot of that pass. Transient: copy what you keep.
    struct PanelPass {
        std::array<std::pair<std::string, std::string>, 6> panels;
        /// The sky time as stored when the pass ran, days.
        float skyTime = 0.0f;
        /// The water slot applied after the pass's water update.
        TimeName waterSlot = TimeName::None;
        /// The ride timer the pass showed.
        TimeSpan rideTimer;
    };
    using PanelObserver = std::function<void(const PanelPass&)>;

    /// The scene label handed to the Back-button check every frame.
    static constexpr const char* SceneLabel = "main_sceneWrkDemo";
    /// Delay before the radio plays again after a resume, seconds.
    static constexpr float RadioRestartDelay = 0.3f;
    static constexpr int MinutesPerDay = 1440;

    GameManager();
    ~GameManager() override;

    // Scene references. All are required except `radioPlayer` and `internetCheck`.
    /// The bike; its object is turned around for the reverse direction, its `speed2` feeds the Speed panel.
    BicyclePowerSim* bicycleSim = nullptr;
    /// The internet-radio player; may be absent (then pause and resume act on the music player).
    RadioPlayer* radioPlayer = nullptr;
    /// The local music player; started when the manager is created.
    MusicPlayer* djPlayer = nullptr;
    /// The Info panel names the radio station.
    bool radioIsPlaying = false;
    /// The Info panel names the music player's record; set true on creation.
    bool djIsPlaying = false;
    /// The Info panel shows the mute text.
    bool muteIsPlaying = false;
    /// Time-of-day fraction (0..1) used by the last water update.
    float TimeOfDay = 0.0f;
    /// Sky minutes added at each sky advance.
    float DeltaMinutes = 0.0f;
    /// Interval of the sky advance in seconds, used truncated to a whole number; must be at least 1.
    float DeltaSeconds = 0.0f;
    /// Pause and resume always act on the music player, never on the radio.
    bool noInternet = false;
    /// The scene's text panels, found when the scene starts.
    std::vector<TextMesh3D*> target;
    /// Wall time at which the ride timer reads zero; moved on by every pause.
    DateTime timeBegin;
    /// Wall time of the last frame (the Clock panel).
    DateTime currentTime;
    /// Wall time of the last pause, shared by every manager.
    static inline DateTime pauseTime = DateTime::MinValue();
    /// Length of the last pause.
    TimeSpan deltaTimer;
    /// The ride timer: currentTime − timeBegin.
    TimeSpan timeTimer;
    /// Horizon colour per water slot, filled when the scene starts.
    std::vector<Color> horizonColors;
    /// The water surface; it carries the Renderer whose material follows the time of day.
    GameObject* waterMesh01 = nullptr;
    /// Reflection cubemap resource names per water slot ("water/cube_00" ...), at least 15; resolved at start.
    std::vector<std::string> cubeMaps;
    /// The route; receives the travel direction.
    BigWaypointCircuit* track = nullptr;
    std::string strTimer;
    std::string strClock;
    std::string strSpeed;
    std::string strLap;
    std::string strCurrentTimer;
    std::string strInfo;
    std::string strSunAngle;
    /// Source of the lap count.
    Target* targetBike = nullptr;
    /// The sky whose time this manager drives.
    ProceduralSky* timController = nullptr;
    /// The sky's time of day in minutes after midnight, rounded down to a multiple of 5.
    float timeMinutes = 0.0f;
    /// The sky advance already fired in the current qualifying second.
    bool repeater = false;
    /// Seconds component of the ride timer modulo the advance interval.
    int timSecRem = 0;
    /// The water slot applied last.
    TimeName nameOfTime = TimeName::Mat_00_12_00;
    /// The ride's fixed virtual date, 2020-02-20 00:00.
    DateTime superDateTime;
    /// Culture of the Clock and sun-angle texts; a process-wide constant.
    const Culture* culture;
    /// Travel direction, shared by every manager: true = scene order, false = reverse.
    static inline bool direction = false;
    /// The direction a continued ride keeps (an interrupted ride resumed): when set, creation takes it instead
    /// of drawing one or forcing the reverse. Process-wide, like `direction`; unset by default.
    static inline std::optional<bool> continuedDirection;
    /// Forces the reverse direction.
    bool backDirection = false;
    /// Start time of day in hours (0..24) when RandomStartTime is false.
    float startTime = 0.0f;
    /// Start at a random minute of the day.
    bool RandomStartTime = false;
    /// Window of the frame-rate meter in seconds; must be above 0.
    float timeBetweenUpdates = 1.0f;
    /// Wall time at which the current frame-rate window began.
    DateTime timeOfLastCount;
    /// Seconds carried into the next frame-rate window.
    float leftover = 0.0f;
    /// Frames counted in the current window.
    float frameCount = 0.0f;
    /// Frames per second of the last completed window.
    float fps = 0.0f;
    /// The water's renderer, found when the scene starts.
    Renderer* rendComp = nullptr;
    /// The culture switch is still pending.
    bool boolCond = true;
    /// Name of the culture the culture task switches to.
    std::string cultStr;
    /// The internet check consulted on pause and resume; when none is set, the scene's first one is used,
    /// and without any the internet counts as unavailable.
    ConnectivityCheck* internetCheck = nullptr;

    /// The culture task: waits `secs` seconds of game time, then switches `culture` to "Ru-ru" once.
    Task WaitSomeTime(float secs);
    /// The panel task: every `secs` seconds of game time one painting pass (PaintPanelsPass).
    Task PaintPanels(float secs);
    /// One pass of the panel task: the water update, then the texts and the panel writes when the ride
    /// timer's text has changed.
    void PaintPanelsPass();
    /// The water update: applies the colour and cubemap of the slot of `skyTime`'s time of day, when it
    /// differs from the slot applied last.
    void loadMaterial4Water(float skyTime);

    /// Called after every painting pass that wrote the panels (null to stop).
    void SetPanelObserver(PanelObserver observer) { panelObserver_ = std::move(observer); }
    /// The cubemaps resolved from `cubeMaps` at start (null where a name did not load).
    const std::vector<std::shared_ptr<const Cubemap>>& cubeMapResources() const { return cubeMapResources_; }
    /// The scene's "cubeMaps" value: a list of at least 15 cubemap names that all load; anything else refuses
    /// the scene (FieldError).
    static void ApplyCubeMapsField(GameManager& manager, const nlohmann::json& value, SceneBuildContext& context);
    /// The names the scene may give "nameOfTime".
    static std::vector<std::pair<std::string, TimeName>> TimeNameFieldValues();
    /// The horizon colours of the water slots, in slot order.
    static std::array<Color, WaterSlotCount> WaterHorizonColors();

    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnPause(bool paused) override;

private:
    /// Whether the radio (rather than the music player) follows pause and resume.
    bool RadioPath() const;
    void WriteTargets(const std::string& angleText);

    std::vector<std::shared_ptr<const Cubemap>> cubeMapResources_;
    /// The cubemaps as the scene's value loaded them (checking every name): the start takes these instead of
    /// reading the 90 faces again when `cubeMaps` still names them.
    std::vector<std::shared_ptr<const Cubemap>> checkedCubeMaps_;
    /// Lifetime tokens of `target`, so that a panel destroyed later is skipped.
    std::vector<std::weak_ptr<void>> targetLifetimes_;
    PanelObserver panelObserver_;
    /// Whole ride-timer seconds at the last sky advance (re-arms the advance when the interval is 1).
    std::int64_t lastAdvanceSecond_ = -1;
    /// A pause was seen and its resume has not come yet.
    bool pausePending_ = false;
};

}  // namespace velmora
