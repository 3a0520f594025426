#pragma once

#include <cmath>
#include <map>
#include <osg/Geometry>
#include <osg/ref_ptr>
#include <utility>
#include <vector>

#include "platform/math/Color.h"
#include "platform/math/Vector3.h"

namespace velmora {

/// Collects triangles given in an object's engine-local coordinates (y up) and makes one OpenSceneGraph
/// geometry of them in the object's swapped local frame (see osgspace::ToOsgMatrix), with per-vertex
/// normals and colours. Normals are given or worked out to face outward, so no winding order is relied on.
/// Two triangles for each cell of a grid of (rows + 1) x (columns + 1) vertices laid out row after row from
/// `first`, appended to `triangles`.
void AppendGridTriangles(osg::DrawElementsUInt& triangles, unsigned first, int rows, int columns);

/// Splits a triangle list into spatial pieces of about `size` a side (by where each triangle's centre lies
/// on the x-z plane): per piece, the positions in `triangles` of its triangles' first indices. A long or wide
/// mesh drawn piece by piece is culled and sorted by depth piece by piece.
template <class Index>
std::vector<std::vector<std::size_t>> SpatialChunks(const std::vector<Vector3>& vertices,
                                                    const std::vector<Index>& triangles, float size) {
    std::map<std::pair<int, int>, std::vector<std::size_t>> cells;
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const Vector3 centre =
            (vertices[static_cast<std::size_t>(triangles[t])] + vertices[static_cast<std::size_t>(triangles[t + 1])] +
             vertices[static_cast<std::size_t>(triangles[t + 2])]) /
            3.0f;
        cells[{static_cast<int>(std::floor(centre.x / size)), static_cast<int>(std::floor(centre.z / size))}].push_back(
            t);
    }
    std::vector<std::vector<std::size_t>> chunks;
    chunks.reserve(cells.size());
    for (auto& [cell, list] : cells) chunks.push_back(std::move(list));
    return chunks;
}

class MeshBuilder {
public:
    MeshBuilder();

    /// Adds a vertex and returns its index.
    unsigned Vertex(Vector3 position, Vector3 normal, const Color& color);
    void Triangle(unsigned a, unsigned b, unsigned c);
    /// AppendGridTriangles on this mesh.
    void GridTriangles(unsigned first, int rows, int columns);

    /// A flat quad a-b-c-d (in order around its edge) with one normal.
    void Quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 normal, const Color& color);
    /// An axis-aligned box of the local frame.
    void Box(Vector3 center, Vector3 halfExtents, const Color& color);
    /// A box whose local axes are `right`, `up`, `forward` (unit vectors) around `center`.
    void OrientedBox(Vector3 center, Vector3 halfExtents, Vector3 right, Vector3 up, Vector3 forward,
                     const Color& color);
    /// A round tube from `a` to `b` with closed ends; nothing when a and b coincide.
    void Cylinder(Vector3 a, Vector3 b, float radius, const Color& color, int segments = 10);
    /// A tube narrowing from `radiusA` at `a` to `radiusB` at `b`.
    void Cone(Vector3 a, Vector3 b, float radiusA, float radiusB, const Color& color, int segments = 10);
    /// An ellipsoid with the given radii along the local axes.
    void Ellipsoid(Vector3 center, Vector3 radii, const Color& color, int rings = 10, int segments = 14);
    void Sphere(Vector3 center, float radius, const Color& color, int rings = 10, int segments = 14) {
        Ellipsoid(center, {radius, radius, radius}, color, rings, segments);
    }
    /// A ring around the local x axis (a tyre): centre, radius of the ring, radius of its tube.
    void TorusX(Vector3 center, float ringRadius, float tubeRadius, const Color& color, int segments = 28,
                int sides = 8);

    bool empty() const { return positions_->empty(); }
    /// The geometry built so far (the builder keeps no reference afterwards worth using).
    osg::ref_ptr<osg::Geometry> Build();

private:
    osg::ref_ptr<osg::Vec3Array> positions_;
    osg::ref_ptr<osg::Vec3Array> normals_;
    osg::ref_ptr<osg::Vec4Array> colors_;
    osg::ref_ptr<osg::DrawElementsUInt> triangles_;
};

}  // namespace velmora
