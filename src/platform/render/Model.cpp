#include "platform/render/Model.h"

namespace velmora {

// Out of line so the class has one home for its vtable.
Model::~Model() = default;

}  // namespace velmora
