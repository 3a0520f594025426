#include "system/AllComponents.h"

#include "platform/mpv/AudioComponents.h"
#include "route/RouteComponents.h"

// One line a subsystem or platform folder: its Register...Components function.

namespace velmora {

void RegisterAllComponents(ComponentRegistry& registry) {
    RegisterAudioComponents(registry);
    RegisterRouteComponents(registry);
}

const ComponentRegistry& AllComponents() {
    static const ComponentRegistry registry = [] {
        ComponentRegistry r;
        RegisterAllComponents(r);
        return r;
    }();
    return registry;
}

}  // namespace velmora
