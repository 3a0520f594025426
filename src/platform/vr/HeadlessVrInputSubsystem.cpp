/*
 * Accepts each request by raising its counter, appending its name to one shared list and returning
 * true; no tracking state is changed.
 */
#include "platform/vr/HeadlessVrInputSubsystem.h"

namespace velmora {

HeadlessVrInputSubsystem::HeadlessVrInputSubsystem(std::string name) : name_(std::move(name)) {}

bool HeadlessVrInputSubsystem::RequestDeviceTrackingOrigin() {
    ++trackingOriginRequests_;
    requests_.emplace_back("DeviceTrackingOrigin");
    return true;
}

bool HeadlessVrInputSubsystem::RequestRecenter() {
    ++recenterRequests_;
    requests_.emplace_back("Recenter");
    return true;
}

}  // namespace velmora
