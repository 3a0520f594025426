/*
 * Selects the resume mode that keeps the initial start scale.
 */
#include "loading/ProgressBar.h"

namespace velmora {

ProgressBar::ProgressBar() : LoadingAnimation(false) {}

}  // namespace velmora
