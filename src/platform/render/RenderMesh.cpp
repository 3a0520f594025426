/*
 * Takes over whole vertex and triangle lists and judges them separately. SetMesh stores whatever
 * it is given, so valid() must be asked before the indices are used.
 */
#include "platform/render/RenderMesh.h"

#include <algorithm>

namespace velmora {

RenderMesh::~RenderMesh() = default;

void RenderMesh::SetMesh(std::vector<Vector3> vertices, std::vector<std::uint32_t> triangles, std::vector<Color> colors,
                         std::vector<Vector2> uv, std::vector<float> light) {
    vertices_ = std::move(vertices);
    triangles_ = std::move(triangles);
    colors_ = std::move(colors);
    uv_ = std::move(uv);
    light_ = std::move(light);
    ++revision_;
}

bool RenderMesh::valid() const {
    const std::size_t n = vertices_.size();
    // With 4 vertices a list may hold 0 or 4 entries. An empty mesh passes too.
    auto fits = [n](std::size_t count) { return count == 0 || count == n; };
    return triangles_.size() % 3 == 0 && fits(colors_.size()) && fits(uv_.size()) && fits(light_.size()) &&
           std::all_of(triangles_.begin(), triangles_.end(), [n](std::uint32_t i) { return i < n; });
}

}  // namespace velmora
