#pragma once

#include <cstdint>
#include <osg/Group>
#include <osg/ref_ptr>

namespace velmora {

class InstanceSet;

/// The drawing of an `InstanceSet`: its copies grouped in cells of 100 m, each cell drawn by instancing, one
/// draw per shape and batch of up to 128 copies. A cell whose nearest point is within the set's
/// `nearDistance` of the eye draws the full shapes, a farther one flat outlines turned toward the eye. Lamp
/// heads glow with the `nightLight` uniform that the scene view sets on its root.
class InstanceSetNode {
public:
    /// Side of a cell, metres.
    static constexpr float CellSize = 100.0f;
    /// Most copies in one draw.
    static constexpr int BatchSize = 128;

    explicit InstanceSetNode(const InstanceSet& set);

    osg::Node* node() const { return root_.get(); }
    /// Rebuilds when the copies or the near distance changed.
    void Update(const InstanceSet& set);

private:
    void Rebuild(const InstanceSet& set);

    osg::ref_ptr<osg::Group> root_;
    std::uint64_t revision_ = 0;
    float nearDistance_ = 0.0f;
};

}  // namespace velmora
