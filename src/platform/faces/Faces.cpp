#include "platform/faces/Faces.h"

#include <cstdlib>

namespace velmora {

bool DisplayAvailable() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// Out of line, so that the class's type information lives in the program, where the module's throws and the
// program's catches both find it.
HeadsetError::~HeadsetError() = default;

}  // namespace velmora
