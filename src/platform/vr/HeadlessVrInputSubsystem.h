#pragma once

#include <string>
#include <vector>

#include "platform/vr/VrInputSubsystem.h"

namespace velmora {

/// An input subsystem that takes every request and records it, in order.
class HeadlessVrInputSubsystem : public VrInputSubsystem {
public:
    explicit HeadlessVrInputSubsystem(std::string name = "headless");

    const std::string& name() const override { return name_; }
    bool RequestDeviceTrackingOrigin() override;
    bool RequestRecenter() override;

    int deviceTrackingOriginRequests() const { return trackingOriginRequests_; }
    int recenterRequests() const { return recenterRequests_; }
    /// The requests in the order made: "DeviceTrackingOrigin" and "Recenter".
    const std::vector<std::string>& requests() const { return requests_; }

private:
    std::string name_;
    int trackingOriginRequests_ = 0;
    int recenterRequests_ = 0;
    std::vector<std::string> requests_;
};

}  // namespace velmora
