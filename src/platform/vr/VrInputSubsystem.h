#pragma once

#include <string>

namespace velmora {

/// One input subsystem of the VR runtime (the headset's tracking). Owned by its runtime; valid while the
/// runtime lives.
class VrInputSubsystem {
public:
    virtual ~VrInputSubsystem() = default;
    /// A name for messages.
    virtual const std::string& name() const = 0;
    /// Asks the subsystem to use the headset device as its tracking origin. True when the request was taken.
    virtual bool RequestDeviceTrackingOrigin() = 0;
    /// Asks the subsystem to recentre the view on the current head pose. True when the request was taken.
    virtual bool RequestRecenter() = 0;
};

}  // namespace velmora
