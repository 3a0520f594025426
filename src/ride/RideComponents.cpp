#include "ride/RideComponents.h"

#include "ride/Target.h"

namespace velmora {

void RegisterRideComponents(ComponentRegistry& registry) {
    registry.Register<Target>("Target").Field("cntLap", &Target::cntLap, FieldLimits::AtLeast(0));
}

}  // namespace velmora
