#pragma once

#include <memory>

#include "platform/math/Vector3.h"
#include "route/GeographicPosition.h"

namespace GeographicLib {
class TransverseMercator;
}

namespace velmora {

/// Maps places on the earth to the ride's local metres and back, around one origin: x east, z north, y up
/// (elevation above the origin's), the origin at (0, 0, 0). A transverse Mercator projection on the WGS 84
/// ellipsoid whose central meridian runs through the origin, with a scale of 1 there: distances are true to
/// about 1 part in 10,000 within 60 km east or west of the origin, and north stays +z along that meridian.
class LocalProjection {
public:
    explicit LocalProjection(GeographicPosition origin);
    ~LocalProjection();
    LocalProjection(LocalProjection&&) noexcept;
    LocalProjection& operator=(LocalProjection&&) noexcept;

    const GeographicPosition& origin() const { return origin_; }
    /// Local metres of a place, in double precision: east, up, north.
    void ToLocal(const GeographicPosition& place, double& east, double& up, double& north) const;
    /// The same as a vector (x east, y up, z north).
    Vector3 ToLocal(const GeographicPosition& place) const;
    /// The place at local metres (x east, y up, z north).
    GeographicPosition ToGeographic(Vector3 local) const;

private:
    GeographicPosition origin_;
    std::unique_ptr<GeographicLib::TransverseMercator> projection_;
    double originNorthing_ = 0.0;
};

}  // namespace velmora
