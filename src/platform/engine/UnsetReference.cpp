/*
 * Builds one warning line from a component's type, its object's name, the unset field and the
 * consequence, and writes it to the engine's log.
 */
#include "platform/engine/UnsetReference.h"

#include <string>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace velmora {

void WarnUnsetReference(Component& component, std::string_view field, std::string_view consequence) {
    // A component without type information is reported as plain "component".
    const std::string type = component.type() ? component.type()->name() : std::string("component");
    component.engine().log().Warning(type + " on \"" + component.gameObject().name() + "\": " + std::string(field) +
                                     " is not set; " + std::string(consequence));
}

}  // namespace velmora
