#pragma once

#include <cstdint>
#include <vector>

#include "platform/math/Vector3.h"

namespace velmora {

/// Which triangles of a mesh lie over a point of the ground plane (x, z): a grid over the mesh's extent whose
/// cells list the triangles whose footprint, widened a little, reaches into them. A ray straight down through
/// (x, z) can only hit the triangles of its cell, so a ground ray tests a handful of triangles instead of
/// walking a tree over all of them. The widening covers the tolerance with which a ray-triangle test accepts
/// hits just outside an edge. Triangles are listed in index order within a cell.
class TriangleColumns {
public:
    /// Builds the grid; `triangles` holds three indices into `vertices` a triangle, all in range.
    void Build(const std::vector<Vector3>& vertices, const std::vector<int>& triangles);
    bool empty() const { return cellStart_.empty(); }

    /// The triangles (by triangle number) whose cell holds (x, z), or none off the grid.
    template <class Visit>
    void ForEach(float x, float z, Visit&& visit) const {
        if (empty() || !(x >= minX_ && z >= minZ_)) return;
        const float cx = (x - minX_) * inverseCell_, cz = (z - minZ_) * inverseCell_;
        if (!(cx < static_cast<float>(columns_) && cz < static_cast<float>(rows_))) return;
        const std::size_t cell =
            static_cast<std::size_t>(cz) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(cx);
        for (std::uint32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) visit(static_cast<int>(entries_[k]));
    }

    /// Whether (x, z) may lie over triangle `t`: inside its footprint widened as for the cells (a cheap test
    /// before the ray-triangle test; it never turns away a triangle that test would accept).
    bool MayContain(int t, float x, float z) const {
        const Edge* e = &edges_[3 * static_cast<std::size_t>(t)];
        const double px = x, pz = z;
        return e[0].nx * px + e[0].nz * pz + e[0].c >= 0.0 && e[1].nx * px + e[1].nz * pz + e[1].c >= 0.0 &&
               e[2].nx * px + e[2].nz * pz + e[2].c >= 0.0;
    }

private:
    /// An edge of a footprint as the line nx x + nz z + c = 0, positive inside and shifted out by the widening.
    struct Edge {
        double nx, nz, c;
    };
    std::vector<Edge> edges_;
    float minX_ = 0.0f, minZ_ = 0.0f, inverseCell_ = 1.0f;
    int columns_ = 0, rows_ = 0;
    std::vector<std::uint32_t> cellStart_;
    std::vector<std::uint32_t> entries_;
};

}  // namespace velmora
