#pragma once

#include "platform/faces/Faces.h"

namespace velmora {

/// The window and headset faces as the faces module gives them to its program: DesktopFace for a window, XrHeadset
/// and XrFace for the headset, behind the program's interface (Faces.h). OpenXR's errors reach the program as
/// HeadsetError.
class ModuleFaces final : public Faces {
public:
    std::unique_ptr<WindowFace> OpenWindow(Engine& engine, SimulatedWallClock& clock,
                                           const DesktopFaceOptions& options) override;
    std::unique_ptr<Headset> FindHeadset() override;
    std::unique_ptr<HeadsetFace> OpenHeadset(Engine& engine, SimulatedWallClock& clock,
                                             std::unique_ptr<Headset> headset, const GlWindowOptions& window) override;
    XrHeadsetReport DescribeHeadset() override;
};

}  // namespace velmora
