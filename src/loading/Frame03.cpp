/*
 * Selects the resume mode that restarts from the paused scale.
 */
#include "loading/Frame03.h"

namespace velmora {

Frame03::Frame03() : LoadingAnimation(true) {}

}  // namespace velmora
