#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"

namespace velmora {

class BicyclePowerSim;
class BicycleSplineController;
class BigWaypointCircuit;
class BigWaypointProgressTracker;
class Target;
class TextMesh3D;
class Transform;

/// The rider's dashboard: a dark plate in the world with the figures of the ride a rider reads at a glance, and
/// a small elevation profile of the lap with a marker at the rider's place. It sits on an object of its own,
/// placed in the scene (on the bike, below the line of sight, so it moves with the bike and not with the
/// head); the plate faces the object's -z side. It builds its plate, texts and profile as child objects when
/// the scene starts and refreshes them a few times a second:
/// - the speed in the display unit, large, with its unit ("km/h" or "mph");
/// - the power ("182 W") and the speed level ("Level 5");
/// - the distance ridden ("3.42 km", "2.13 mi");
/// - the elevation and the grade ("412 m  +3.2 %"; above sea level when the route has a geographic origin);
/// - the lap: its number, its time and how far round it the rider is ("Lap 2  04:12  37 %").
class RideDashboard : public Component {
public:
    BicyclePowerSim* bicycleSim = nullptr;
    BicycleSplineController* controller = nullptr;
    BigWaypointProgressTracker* tracker = nullptr;
    BigWaypointCircuit* circuit = nullptr;
    /// The lap counter.
    Target* laps = nullptr;
    /// Refreshes a second.
    float refreshRate = 5.0f;
    /// Bars of the elevation profile.
    std::int32_t profileBars = 40;

    void OnStart() override;
    void OnUpdate() override;

    /// The texts as last shown, in this order: speed, unit, power, level, distance, elevation, lap.
    enum Line { Speed, Unit, Power, Level, Distance, Elevation, Lap, LineCount };
    const std::string& text(Line line) const;
    /// The profile's bars (heights in metres, in the plate's units) and the marker's place along the profile,
    /// 0..1.
    const std::vector<Transform*>& bars() const { return bars_; }
    float markerFraction() const { return markerFraction_; }
    /// Lap time now, seconds of ride time since the lap counter last counted.
    double lapSeconds() const { return rideSeconds_ - lapStart_; }

    /// Plate and profile sizes, metres.
    static constexpr float PlateWidth = 1.1f;
    static constexpr float PlateHeight = 0.34f;
    static constexpr float ProfileWidth = 0.3f;
    static constexpr float ProfileHeight = 0.15f;

private:
    void Build();
    void BuildProfile();
    void Refresh();
    void Show(Line line, std::string_view text);

    std::array<TextMesh3D*, LineCount> texts_{};
    std::vector<Transform*> bars_;
    Transform* marker_ = nullptr;
    float profileLeft_ = 0.0f;
    float markerFraction_ = 0.0f;
    double rideSeconds_ = 0.0;
    double lapStart_ = 0.0;
    int lastLapCount_ = -1;
    double nextRefresh_ = 0.0;
};

}  // namespace velmora
