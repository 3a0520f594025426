#pragma once

#include "loading/LoadingAnimation.h"

namespace velmora {

/// Twin of `ProgressBar`. After a pause it runs from the scale at the pause toward the end scale, at the
/// fraction already reached (the start time stays 0), so its scale jumps forward at the first frame after resuming.
class Frame03 : public LoadingAnimation {
public:
    Frame03();
};

}  // namespace velmora
