#pragma once

#include <map>
#include <string>

#include "platform/engine/Component.h"

namespace velmora {

class BicyclePowerSim;
class BicycleSplineController;
class TextMesh3D;

/// The rider's gears: the controller's gear up and gear down buttons move the ride controller's `speedIndex`
/// one level up or down within the power model's speed table (0 .. last entry). A change is made after all
/// per-frame work, so the bike feels it from the next frame on, through the unchanged power model. The label
/// shows the level and its speed limit ("Level 5" over "25 km/h") and is rewritten at once on a change.
/// The component also keeps the ride time spent at each level.
class GearShift : public Component {
public:
    /// The controller whose level is changed; the one on the same object when the scene sets none.
    BicycleSplineController* controller = nullptr;
    /// Where the level is shown; may be absent.
    TextMesh3D* label = nullptr;

    void OnStart() override;
    void OnLateUpdate() override;

    /// Moves the level by `steps` (positive harder), kept within the speed table; returns whether it changed.
    bool Shift(int steps);
    /// The level in use (the controller's `speedIndex`), or 0 before start.
    int level() const;
    /// The label's text for the level in use: "Level 5\n25 km/h" (the limit in the model's display unit).
    std::string LabelText() const;
    /// Seconds of ride time (frame times summed, so pauses are left out) spent at each level so far.
    const std::map<int, double>& secondsAtLevel() const { return secondsAtLevel_; }

private:
    void WriteLabel();

    BicyclePowerSim* model_ = nullptr;
    std::map<int, double> secondsAtLevel_;
    bool countFrames_ = false;
};

}  // namespace velmora
