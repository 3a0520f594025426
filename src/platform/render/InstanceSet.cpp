/*
 * Keeps the copies as one list replaced whole; the revision moves even for an identical list, so
 * readers compare numbers, not contents.
 */
#include "platform/render/InstanceSet.h"

#include <algorithm>

namespace velmora {

InstanceSet::~InstanceSet() = default;

void InstanceSet::SetInstances(std::vector<Instance> instances) {
    instances_ = std::move(instances);
    ++revision_;
}

std::size_t InstanceSet::Count(Shape shape) const {
    return static_cast<std::size_t>(
        std::count_if(instances_.begin(), instances_.end(), [shape](const Instance& i) { return i.shape == shape; }));
}

}  // namespace velmora
