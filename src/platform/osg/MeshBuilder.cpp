/*
 * Turns simple solids into indexed triangles and hands them over as one OpenSceneGraph geometry.
 * The shape methods calculate in engine coordinates; Vertex converts the results into three
 * parallel arrays, and the triangles refer to those entries by index. Round shapes note the array
 * size before adding vertices, so their indices stay right when other shapes came first. Build
 * comes last, once the shapes are in.
 */
#include "platform/osg/MeshBuilder.h"

#include <cmath>
#include <numbers>

#include "platform/osg/OsgSpace.h"

namespace velmora {

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

// Two unit vectors perpendicular to `axis` and to each other.
void Perpendiculars(Vector3 axis, Vector3& u, Vector3& v) {
    // A helper parallel to the axis would make the cross product vanish: for the axis (0, 1, 0),
    // Up would give a zero u, so Right is used there.
    Vector3 helper = std::fabs(axis.y) < 0.9f ? Vector3::Up() : Vector3::Right();
    u = Vector3::Cross(axis, helper).Normalized();
    v = Vector3::Cross(axis, u).Normalized();
}

}  // namespace

MeshBuilder::MeshBuilder()
    : positions_(new osg::Vec3Array),
      normals_(new osg::Vec3Array),
      colors_(new osg::Vec4Array),
      triangles_(new osg::DrawElementsUInt(GL_TRIANGLES)) {}

// Each call appends one entry to all three arrays, keeping them equally long as the per-vertex
// binding in Build requires.
unsigned MeshBuilder::Vertex(Vector3 position, Vector3 normal, const Color& color) {
    positions_->push_back(osgspace::ToOsg(position));
    normals_->push_back(osgspace::ToOsg(normal));
    colors_->push_back(osgspace::ToOsg(color));
    return static_cast<unsigned>(positions_->size() - 1);
}

void MeshBuilder::Triangle(unsigned a, unsigned b, unsigned c) {
    triangles_->push_back(a);
    triangles_->push_back(b);
    triangles_->push_back(c);
}

void AppendGridTriangles(osg::DrawElementsUInt& triangles, unsigned first, int rows, int columns) {
    const unsigned row = static_cast<unsigned>(columns + 1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // With first = 10 and 3 columns a row holds 4 vertices, so the cell r = 1, c = 2 has k
            // = 16 and gives the triangles 16, 20, 21 and 16, 21, 17.
            unsigned k = first + static_cast<unsigned>(r) * row + static_cast<unsigned>(c);
            for (unsigned index : {k, k + row, k + row + 1, k, k + row + 1, k + 1}) triangles.push_back(index);
        }
}

void MeshBuilder::GridTriangles(unsigned first, int rows, int columns) {
    AppendGridTriangles(*triangles_, first, rows, columns);
}

void MeshBuilder::Quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 normal, const Color& color) {
    // The four corners are new vertices, so adjoining faces of a box keep their own flat normals
    // and its edges stay sharp.
    unsigned ia = Vertex(a, normal, color), ib = Vertex(b, normal, color);
    unsigned ic = Vertex(c, normal, color), id = Vertex(d, normal, color);
    Triangle(ia, ib, ic);
    Triangle(ia, ic, id);
}

void MeshBuilder::Box(Vector3 center, Vector3 halfExtents, const Color& color) {
    OrientedBox(center, halfExtents, Vector3::Right(), Vector3::Up(), Vector3::Forward(), color);
}

void MeshBuilder::OrientedBox(Vector3 center, Vector3 h, Vector3 right, Vector3 up, Vector3 forward,
                              const Color& color) {
    const Vector3 axes[3] = {right * h.x, up * h.y, forward * h.z};
    // Each face: its normal axis and the two axes spanning it.
    for (int face = 0; face < 3; ++face) {
        const Vector3 n = axes[face];
        const Vector3 s = axes[(face + 1) % 3];
        const Vector3 t = axes[(face + 2) % 3];
        const Vector3 unit = (face == 0 ? right : face == 1 ? up : forward);
        for (float sign : {1.0f, -1.0f}) {
            // With half extents (1, 2, 3), face 0 lies at 1 or -1 along `right` and spans 2 either
            // way along `up` and 3 along `forward`. The sign flips the normal but not the corner
            // order, so opposite faces wind oppositely seen from outside.
            Vector3 c = center + n * sign;
            Quad(c - s - t, c + s - t, c + s + t, c - s + t, unit * sign, color);
        }
    }
}

void MeshBuilder::Cylinder(Vector3 a, Vector3 b, float radius, const Color& color, int segments) {
    Cone(a, b, radius, radius, color, segments);
}

void MeshBuilder::Cone(Vector3 a, Vector3 b, float radiusA, float radiusB, const Color& color, int segments) {
    Vector3 axis = (b - a).Normalized();
    // Leaving here also keeps a zero length out of the slope's division.
    if (axis == Vector3::Zero()) return;
    Vector3 u, v;
    Perpendiculars(axis, u, v);
    const float length = Vector3::Distance(a, b);
    // The side normal leans toward the narrow end by the cone's slope.
    const float slope = (radiusA - radiusB) / length;
    unsigned first = static_cast<unsigned>(positions_->size());
    // The last pair repeats the first at a full turn, so the side closes without wrapping indices:
    // 10 segments make 11 pairs.
    for (int i = 0; i <= segments; ++i) {
        const float angle = 2.0f * Pi * static_cast<float>(i) / static_cast<float>(segments);
        Vector3 radial = u * std::cos(angle) + v * std::sin(angle);
        // Radii 3 and 1 over a length of 4 give slope 0.5. The side then runs along axis * 4 -
        // radial * 2, and its dot product with radial + axis * 0.5 is 2 - 2 = 0, so the normal is
        // perpendicular to it.
        Vector3 normal = (radial + axis * slope).Normalized();
        Vertex(a + radial * radiusA, normal, color);
        Vertex(b + radial * radiusB, normal, color);
    }
    for (int i = 0; i < segments; ++i) {
        unsigned k = first + 2u * static_cast<unsigned>(i);
        Triangle(k, k + 1, k + 3);
        Triangle(k, k + 3, k + 2);
    }
    // End caps.
    for (int end = 0; end < 2; ++end) {
        const Vector3 centre = end == 0 ? a : b;
        const float radius = end == 0 ? radiusA : radiusB;
        if (radius <= 0.0f) continue;
        const Vector3 normal = end == 0 ? -axis : axis;
        // A cap cannot reuse the side's vertices, because its normal points along the axis.
        unsigned middle = Vertex(centre, normal, color);
        unsigned ring = static_cast<unsigned>(positions_->size());
        for (int i = 0; i <= segments; ++i) {
            const float angle = 2.0f * Pi * static_cast<float>(i) / static_cast<float>(segments);
            Vertex(centre + (u * std::cos(angle) + v * std::sin(angle)) * radius, normal, color);
        }
        for (int i = 0; i < segments; ++i) Triangle(middle, ring + i, ring + i + 1);
    }
}

void MeshBuilder::Ellipsoid(Vector3 center, Vector3 radii, const Color& color, int rings, int segments) {
    unsigned first = static_cast<unsigned>(positions_->size());
    for (int ring = 0; ring <= rings; ++ring) {
        const float polar = Pi * static_cast<float>(ring) / static_cast<float>(rings);
        for (int segment = 0; segment <= segments; ++segment) {
            const float azimuth = 2.0f * Pi * static_cast<float>(segment) / static_cast<float>(segments);
            Vector3 unit(std::sin(polar) * std::cos(azimuth), std::cos(polar), std::sin(polar) * std::sin(azimuth));
            // Dividing by the radii keeps the normal perpendicular to a stretched surface, so no
            // radius may be zero. Radii (2, 1, 1) turn the direction (0.71, 0.71, 0) into the
            // normal (0.45, 0.89, 0).
            Vector3 normal = Vector3(unit.x / radii.x, unit.y / radii.y, unit.z / radii.z).Normalized();
            Vertex(center + Vector3::Scale(unit, radii), normal, color);
        }
    }
    GridTriangles(first, rings, segments);
}

void MeshBuilder::TorusX(Vector3 center, float ringRadius, float tubeRadius, const Color& color, int segments,
                         int sides) {
    unsigned first = static_cast<unsigned>(positions_->size());
    for (int i = 0; i <= segments; ++i) {
        const float around = 2.0f * Pi * static_cast<float>(i) / static_cast<float>(segments);
        Vector3 radial(0.0f, std::cos(around), std::sin(around));
        for (int j = 0; j <= sides; ++j) {
            const float tube = 2.0f * Pi * static_cast<float>(j) / static_cast<float>(sides);
            Vector3 normal = radial * std::cos(tube) + Vector3::Right() * std::sin(tube);
            Vertex(center + radial * ringRadius + normal * tubeRadius, normal, color);
        }
    }
    // Each row is one circle of the tube, hence `segments` rows of `sides` columns; swapping them
    // would join the wrong vertices.
    GridTriangles(first, segments, sides);
}

osg::ref_ptr<osg::Geometry> MeshBuilder::Build() {
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setUseVertexBufferObjects(true);
    // The geometry shares these arrays with the builder, so vertices added later would change it
    // too.
    geometry->setVertexArray(positions_.get());
    geometry->setNormalArray(normals_.get(), osg::Array::BIND_PER_VERTEX);
    geometry->setColorArray(colors_.get(), osg::Array::BIND_PER_VERTEX);
    geometry->addPrimitiveSet(triangles_.get());
    return geometry;
}

}  // namespace velmora
