#pragma once

#include <cstdint>
#include <osg/Group>
#include <osg/ref_ptr>
#include <string>

namespace velmora {

class RenderMesh;

/// The drawing of a `RenderMesh`, in pieces of 80 m ("Far": 1500 m), culled and sorted by depth apart, with the shader
/// of its style. The lamp light of "Road" and "Verge" and the rider's lamp follow the `nightLight` uniform (0 by day, 1
/// at night) that the scene view sets on its root.
class RenderMeshNode {
public:
    explicit RenderMeshNode(const RenderMesh& mesh);

    osg::Node* node() const { return root_.get(); }
    /// Rebuilds when the mesh or its style changed.
    void Update(const RenderMesh& mesh);

private:
    void Rebuild(const RenderMesh& mesh);

    osg::ref_ptr<osg::Group> root_;
    std::uint64_t revision_ = 0;
    std::string style_;
};

}  // namespace velmora
