#pragma once

#include "platform/engine/Component.h"
#include "platform/math/Vector3.h"

namespace velmora {

class CountryDetection;

/// Turns a locator on a globe to the located country's coordinates once the lookup is done: local Euler angles
/// (-lat, -lng, 0), then facing its parent object.
class PlaceLocatorOnGlobe : public Component {
public:
    /// Source of the coordinates.
    CountryDetection* countryDetection = nullptr;
    /// Follow every change of the locator's coordinates.
    bool updateAutomatically = false;
    /// Turn over the following frames instead of jumping.
    bool smoothMovement = false;

    /// Points the locator at a coordinate in degrees (east and north positive).
    void PlaceAt(float lng, float lat);

    /// The target local rotation of the last placement, Euler degrees.
    Vector3 targetEulerAngles() const { return targetEulerAngles_; }

    void OnStart() override;
    void OnUpdate() override;

private:
    Task PlaceWhenLocated();
    void FaceParent();

    float savedLng_ = 0.0f;
    float savedLat_ = 0.0f;
    Vector3 targetEulerAngles_{0.0f, 0.0f, 0.0f};
    Vector3 currentEulerAngles_{0.0f, 0.0f, 0.0f};
};

}  // namespace velmora
