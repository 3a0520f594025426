#pragma once

#include "loading/LoadingAnimation.h"

namespace velmora {

/// Start-up scene bar that grows over the first 40 s of game time. After a pause it continues on the line from
/// the initial start scale, stretched by the paused game time.
class ProgressBar : public LoadingAnimation {
public:
    ProgressBar();
};

}  // namespace velmora
