/*
 * Gives the destructor one out-of-line home, and with it the class's vtable.
 */
#include "platform/render/Animator.h"

namespace velmora {

Animator::~Animator() = default;

}  // namespace velmora
