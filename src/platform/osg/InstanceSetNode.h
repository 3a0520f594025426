#pragma once

#include <cstdint>
#include <osg/Group>
#include <osg/ref_ptr>

namespace velmora {

class InstanceSet;

/// The drawing of an `InstanceSet` by instancing, one draw per shape and cell (the copies' places are vertex
/// attributes that step once a copy). Copies within the set's `nearDistance` of the eye are drawn in full,
/// from cells of 30 m; farther ones up to `farDistance` as flat outlines turned toward the eye, from cells of
/// 150 m. Cells wholly out of a layer's range or out of the view are culled. Which copies a layer draws is
/// decided per copy in the vertex shader, so the cell sizes only weigh the vertex work of the copies a drawn
/// cell holds but does not show (out of the layer's range or of the view) against the number of draws. Lamp
/// heads glow with the `nightLight` uniform that the scene view sets on its root.
class InstanceSetNode {
public:
    /// Side of a cell of full shapes and of a cell of outlines, metres.
    static constexpr float CellSize = 30.0f;
    static constexpr float FarCellSize = 150.0f;

    explicit InstanceSetNode(const InstanceSet& set);

    osg::Node* node() const { return root_.get(); }
    /// Rebuilds when the copies or the near distance changed.
    void Update(const InstanceSet& set);

private:
    void Rebuild(const InstanceSet& set);

    osg::ref_ptr<osg::Group> root_;
    std::uint64_t revision_ = 0;
    float nearDistance_ = 0.0f;
    float farDistance_ = 0.0f;
};

}  // namespace velmora
