/*
 * Ties the type names used in scene data to the headset-control classes, with the settings a scene
 * may give them.
 */
#include "controls/ControlsComponents.h"

#include "controls/BackOVR.h"
#include "controls/LookAtCam.h"
#include "controls/TriggerOVR.h"

namespace velmora {

void RegisterControlsComponents(ComponentRegistry& registry) {
    registry.Register<BackOVR>("BackOVR");
    // OnShortPress is not registered: a scene only picks the handler, and OnCreate turns
    // RetreatOneLevel into a callback.
    registry.Register<TriggerOVR>("TriggerOVR")
        .EnumField("shortPressHandler", &TriggerOVR::shortPressHandler,
                   {{"ShowConfirmQuit", TriggerOVR::eHandler::ShowConfirmQuit},
                    {"RetreatOneLevel", TriggerOVR::eHandler::RetreatOneLevel}});
    registry.Register<LookAtCam>("LookAtCam").Field("v", &LookAtCam::v);
}

}  // namespace velmora
