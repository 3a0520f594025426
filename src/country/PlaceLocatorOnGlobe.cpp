/*
 * Turns the object to the located coordinates and can keep it following them. A task started with
 * the scene polls the detection once per frame and then calls `PlaceAt`, which records the target
 * angles and the coordinates used. Without smoothing the turn happens there at once; with it,
 * `OnUpdate` eases the stored angles toward the target over later frames.
 */
#include "country/PlaceLocatorOnGlobe.h"

#include "country/CountryDetection.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Transform.h"
#include "platform/engine/UnsetReference.h"
#include "platform/math/Mathf.h"

namespace velmora {

void PlaceLocatorOnGlobe::OnStart() { StartTask(PlaceWhenLocated()); }

Task PlaceLocatorOnGlobe::PlaceWhenLocated() {
    currentEulerAngles_ = transform().localEulerAngles();
    if (!countryDetection) {
        WarnUnsetReference(*this, "countryDetection", "the locator stays where it is");
        co_return;
    }
    while (!countryDetection->done) co_await NextFrame{};
    engine().log().Write("PlaceLocator: Country Detected, Rotating Locator!");
    // A coordinate of exactly 0 on either axis stands for "no point known".
    if (countryDetection->lat != 0.0f && countryDetection->lng != 0.0f)
        PlaceAt(countryDetection->lng, countryDetection->lat);
}

void PlaceLocatorOnGlobe::FaceParent() {
    if (Transform* parent = transform().parent()) transform().LookAt(parent->position());
}

void PlaceLocatorOnGlobe::PlaceAt(float lng, float lat) {
    // Latitude 50 and longitude 10 give the target (-50, -10, 0).
    targetEulerAngles_ = {-lat, -lng, 0.0f};
    if (!smoothMovement) {
        transform().SetLocalEulerAngles(targetEulerAngles_);
        FaceParent();
    }
    // `OnUpdate` compares against these, so unchanged coordinates do not trigger another
    // placement.
    savedLng_ = lng;
    savedLat_ = lat;
}

void PlaceLocatorOnGlobe::OnUpdate() {
    if (updateAutomatically && countryDetection &&
        (countryDetection->lat != savedLat_ || countryDetection->lng != savedLng_))
        PlaceAt(countryDetection->lng, countryDetection->lat);
    // The limit is a squared length: 10 means about 3.2 degrees.
    if (smoothMovement && (transform().localEulerAngles() - targetEulerAngles_).SqrMagnitude() > 10.0f) {
        // At 0.02 s per frame t is 0.04, so each step covers 4% of the remaining gap.
        float t = 2.0f * engine().time().smoothDeltaTime();
        currentEulerAngles_ = {Mathf::Lerp(currentEulerAngles_.x, targetEulerAngles_.x, t),
                               Mathf::Lerp(currentEulerAngles_.y, targetEulerAngles_.y, t), 0.0f};
        transform().SetLocalEulerAngles(currentEulerAngles_);
        FaceParent();
    }
}

}  // namespace velmora
