/*
 * Gathers the registration functions of the platform and the subsystems into one list and keeps a
 * registry filled from it. A component type whose function is not called here is absent from what
 * `AllComponents` returns.
 */
#include "system/AllComponents.h"

#include "bicycle/BicycleComponents.h"
#include "controls/ControlsComponents.h"
#include "country/CountryComponents.h"
#include "loading/LoadingComponents.h"
#include "platform/bullet/PhysicsComponents.h"
#include "platform/mpv/AudioComponents.h"
#include "platform/render/RenderComponents.h"
#include "ride/RideComponents.h"
#include "route/RouteComponents.h"

// One line a subsystem or platform folder: its Register...Components function.

namespace velmora {

void RegisterAllComponents(ComponentRegistry& registry) {
    RegisterCountryComponents(registry);
    RegisterPhysicsComponents(registry);
    RegisterAudioComponents(registry);
    RegisterRenderComponents(registry);
    RegisterRouteComponents(registry);
    RegisterBicycleComponents(registry);
    RegisterControlsComponents(registry);
    RegisterLoadingComponents(registry);
    RegisterRideComponents(registry);
}

const ComponentRegistry& AllComponents() {
    // Filled in a lambda so that the registry can be const; the static is initialised on the first
    // call, once even when threads race for it.
    static const ComponentRegistry registry = [] {
        ComponentRegistry r;
        RegisterAllComponents(r);
        return r;
    }();
    return registry;
}

}  // namespace velmora
