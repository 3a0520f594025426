#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/math/Color.h"
#include "platform/math/Vector2.h"
#include "platform/math/Vector3.h"

namespace velmora {

/// Triangles to draw and nothing else (no collider): a generated surface such as a road's markings, a verge or
/// the hills on the horizon. Filled in code with SetMesh; headless it draws nothing. Vertices are in the
/// object's local frame, with a colour each, a texture coordinate each (for "Road": across the road from -0.5
/// to 0.5 and along it in metres) and a share of lamp light each (0..1, shown at night).
///
/// Styles: "" (lit by the sun, vertex colours), "Road" (the same, with white edge lines and a dashed centre
/// line drawn from the texture coordinates, and the lamp light and the rider's lamp at night), "Verge" (the
/// same lamp light, no lines), "Far" (lit by the sun, fading into the sky's horizon colour with distance).
class RenderMesh : public Component {
public:
    ~RenderMesh() override;

    std::string style;

    /// Replaces the mesh. `colors`, `uv` and `light` are per vertex (an empty list: white, (0, 0), no lamp
    /// light); `triangles` index `vertices` three at a time. A mesh whose lists do not fit draws nothing.
    void SetMesh(std::vector<Vector3> vertices, std::vector<std::uint32_t> triangles, std::vector<Color> colors = {},
                 std::vector<Vector2> uv = {}, std::vector<float> light = {});

    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<std::uint32_t>& triangles() const { return triangles_; }
    const std::vector<Color>& colors() const { return colors_; }
    const std::vector<Vector2>& uv() const { return uv_; }
    const std::vector<float>& light() const { return light_; }
    /// The lists fit together (counts match, every index in range, whole triangles).
    bool valid() const;
    /// Goes up with every SetMesh, so a drawing knows when to rebuild.
    std::uint64_t revision() const { return revision_; }

private:
    std::vector<Vector3> vertices_;
    std::vector<std::uint32_t> triangles_;
    std::vector<Color> colors_;
    std::vector<Vector2> uv_;
    std::vector<float> light_;
    std::uint64_t revision_ = 0;
};

}  // namespace velmora
