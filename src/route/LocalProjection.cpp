/*
 * Converts between geographic places and the ride's metres through GeographicLib, passing the
 * origin's longitude as the central meridian in both directions. The constructor works out the
 * origin's northing once; going to local metres subtracts it and going back adds it, so the two
 * directions undo each other.
 */
#include "route/LocalProjection.h"

#include <GeographicLib/Constants.hpp>
#include <GeographicLib/TransverseMercator.hpp>

namespace velmora {

LocalProjection::LocalProjection(GeographicPosition origin)
    : origin_(origin),
      projection_(std::make_unique<GeographicLib::TransverseMercator>(GeographicLib::Constants::WGS84_a(),
                                                                      GeographicLib::Constants::WGS84_f(), 1.0)) {
    double easting = 0.0;
    projection_->Forward(origin_.longitude, origin_.latitude, origin_.longitude, easting, originNorthing_);
}

// Defined here because the unique_ptr can delete a TransverseMercator only where that type is
// complete.
LocalProjection::~LocalProjection() = default;
LocalProjection::LocalProjection(LocalProjection&&) noexcept = default;
LocalProjection& LocalProjection::operator=(LocalProjection&&) noexcept = default;

void LocalProjection::ToLocal(const GeographicPosition& place, double& east, double& up, double& north) const {
    double northing = 0.0;
    projection_->Forward(origin_.longitude, place.latitude, place.longitude, east, northing);
    north = northing - originNorthing_;
    up = place.elevation - origin_.elevation;
}

Vector3 LocalProjection::ToLocal(const GeographicPosition& place) const {
    double east = 0.0, up = 0.0, north = 0.0;
    ToLocal(place, east, up, north);
    // Narrowed only after the origin's northing is subtracted: at latitude 50 that is about 5.5
    // million metres, where neighbouring floats lie 0.5 m apart.
    return {static_cast<float>(east), static_cast<float>(up), static_cast<float>(north)};
}

GeographicPosition LocalProjection::ToGeographic(Vector3 local) const {
    GeographicPosition place;
    projection_->Reverse(origin_.longitude, local.x, originNorthing_ + local.z, place.latitude, place.longitude);
    place.elevation = origin_.elevation + local.y;
    return place;
}

}  // namespace velmora
