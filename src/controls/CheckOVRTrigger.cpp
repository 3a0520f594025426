/*
 * Clears the shared trigger flag whatever title the caller passes.
 */
#include "controls/CheckOVRTrigger.h"

namespace velmora {

void CheckOVRTrigger::DropTriggerFlag(const std::string& moduleTile) {
    (void)moduleTile;
    primaryIndexTriggerFlag = false;
}

}  // namespace velmora
