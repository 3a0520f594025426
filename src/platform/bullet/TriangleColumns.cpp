#include "platform/bullet/TriangleColumns.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

struct Footprint {
    float minX, maxX, minZ, maxZ, widen;
};

}  // namespace

void TriangleColumns::Build(const std::vector<Vector3>& vertices, const std::vector<int>& triangles) {
    cellStart_.clear();
    entries_.clear();
    edges_.clear();
    columns_ = rows_ = 0;
    const std::size_t count = triangles.size() / 3;
    if (count == 0 || count > std::size_t{1} << 24) return;
    std::vector<Footprint> prints(count);
    float minX = INFINITY, maxX = -INFINITY, minZ = INFINITY, maxZ = -INFINITY;
    double extentSum = 0.0;
    for (std::size_t t = 0; t < count; ++t) {
        const Vector3& a = vertices[static_cast<std::size_t>(triangles[3 * t])];
        const Vector3& b = vertices[static_cast<std::size_t>(triangles[3 * t + 1])];
        const Vector3& c = vertices[static_cast<std::size_t>(triangles[3 * t + 2])];
        Footprint p{std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x}), std::min({a.z, b.z, c.z}),
                    std::max({a.z, b.z, c.z}), 0.0f};
        if (!std::isfinite(p.minX) || !std::isfinite(p.maxX) || !std::isfinite(p.minZ) || !std::isfinite(p.maxZ))
            return;  // no grid: the rays take the general path
        // The hit test accepts points outside an edge by a ten-thousandth of the triangle's size; a
        // thousandth of it and a millimetre more is kept on every side.
        // Far from the origin a float's own step grows; the widening grows with it (a millionth of the
        // coordinates is some 16 steps).
        const float size = std::max(p.maxX - p.minX, p.maxZ - p.minZ);
        const float reach = std::max({std::fabs(p.minX), std::fabs(p.maxX), std::fabs(p.minZ), std::fabs(p.maxZ)});
        const float widen = 1e-3f * size + 1e-3f + 1e-6f * reach;
        p = {p.minX - widen, p.maxX + widen, p.minZ - widen, p.maxZ + widen, widen};
        prints[t] = p;
        minX = std::min(minX, p.minX);
        maxX = std::max(maxX, p.maxX);
        minZ = std::min(minZ, p.minZ);
        maxZ = std::max(maxZ, p.maxZ);
        extentSum += std::max(p.maxX - p.minX, p.maxZ - p.minZ);
    }
    edges_.resize(3 * count);
    for (std::size_t t = 0; t < count; ++t) {
        const Vector3* corners[3] = {&vertices[static_cast<std::size_t>(triangles[3 * t])],
                                     &vertices[static_cast<std::size_t>(triangles[3 * t + 1])],
                                     &vertices[static_cast<std::size_t>(triangles[3 * t + 2])]};
        const Vector3 &a = *corners[0], &b = *corners[1], &c = *corners[2];
        const double side = (double(b.x) - a.x) * (double(c.z) - a.z) - (double(b.z) - a.z) * (double(c.x) - a.x);
        for (int k = 0; k < 3; ++k) {
            Edge& edge = edges_[3 * t + static_cast<std::size_t>(k)];
            const Vector3& p = *corners[k];
            const Vector3& q = *corners[(k + 1) % 3];
            double nx = -(double(q.z) - p.z), nz = double(q.x) - p.x;
            if (side < 0.0) nx = -nx, nz = -nz;
            const double length = std::sqrt(nx * nx + nz * nz);
            if (side == 0.0 || length == 0.0) {
                edge = {0.0, 0.0, 1.0};  // a sliver seen from above: only its cells decide
                continue;
            }
            nx /= length;
            nz /= length;
            edge = {nx, nz, -(nx * p.x + nz * p.z) + prints[t].widen};
        }
    }
    // Cells a quarter of a typical triangle's size, so that a cell holds the few triangles that really cover
    // it; at most 64 cells a triangle (most of a road's grid is empty land).
    const double width = std::max(double(maxX) - minX, 1e-3), depth = std::max(double(maxZ) - minZ, 1e-3);
    double cell = std::max(extentSum / static_cast<double>(count) / 4.0, 1e-3);
    while (width / cell * (depth / cell) > 64.0 * static_cast<double>(count) + 4096.0) cell *= 1.25;
    columns_ = static_cast<int>(std::ceil(width / cell)) + 1;
    rows_ = static_cast<int>(std::ceil(depth / cell)) + 1;
    minX_ = minX;
    minZ_ = minZ;
    inverseCell_ = static_cast<float>(1.0 / cell);
    auto cellRange = [&](const Footprint& p, int& x0, int& x1, int& z0, int& z1) {
        auto clampCell = [](float v, int limit) { return std::clamp(static_cast<int>(std::floor(v)), 0, limit - 1); };
        x0 = clampCell((p.minX - minX_) * inverseCell_, columns_);
        x1 = clampCell((p.maxX - minX_) * inverseCell_, columns_);
        z0 = clampCell((p.minZ - minZ_) * inverseCell_, rows_);
        z1 = clampCell((p.maxZ - minZ_) * inverseCell_, rows_);
    };
    const std::size_t cells = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
    cellStart_.assign(cells + 1, 0);
    // Every cell a triangle reaches, for both passes (counting, then filling).
    // Every cell a triangle reaches, for both passes (counting, then filling): a cell inside its bounds is
    // kept unless one of the footprint's widened edges has the whole cell outside it (a conservative test: the
    // corner deepest inside is tried against each edge).
    auto cellsOf = [&](std::size_t t, auto&& visit) {
        int x0, x1, z0, z1;
        cellRange(prints[t], x0, x1, z0, z1);
        const Edge* edges = &edges_[3 * t];
        const double size = 1.0 / inverseCell_;
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) {
                // The cell's own rounding is covered by the widening's millimetre.
                const double cx0 = static_cast<float>(minX_ + x * size), cz0 = static_cast<float>(minZ_ + z * size);
                const double cx1 = static_cast<float>(minX_ + (x + 1) * size);
                const double cz1 = static_cast<float>(minZ_ + (z + 1) * size);
                bool reaches = true;
                for (int e = 0; e < 3 && reaches; ++e) {
                    const Edge& edge = edges[e];
                    const double deepestX = edge.nx > 0.0 ? cx1 : cx0, deepestZ = edge.nz > 0.0 ? cz1 : cz0;
                    reaches = edge.nx * deepestX + edge.nz * deepestZ + edge.c >= 0.0;
                }
                if (reaches) visit(static_cast<std::size_t>(z) * columns_ + x);
            }
    };
    for (std::size_t t = 0; t < count; ++t) cellsOf(t, [&](std::size_t cell) { ++cellStart_[cell + 1]; });
    for (std::size_t k = 0; k < cells; ++k) cellStart_[k + 1] += cellStart_[k];
    entries_.resize(cellStart_[cells]);
    std::vector<std::uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    for (std::size_t t = 0; t < count; ++t)
        cellsOf(t, [&](std::size_t cell) { entries_[fill[cell]++] = static_cast<std::uint32_t>(t); });
}

}  // namespace velmora
