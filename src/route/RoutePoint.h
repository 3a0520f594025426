#pragma once

#include "platform/math/Vector3.h"

namespace velmora {

/// A place on the route: the point and the unit direction of travel there (zero where the route does not
/// move). Copied by value.
struct RoutePoint {
    Vector3 position;
    Vector3 direction;

    RoutePoint() = default;
    RoutePoint(Vector3 position_, Vector3 direction_) : position(position_), direction(direction_) {}
};

}  // namespace velmora
