#pragma once

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/bullet/Collider.h"
#include "platform/bullet/TriangleColumns.h"

class btTriangleIndexVertexArray;

namespace velmora {

/// A collider of triangles (a road, a bridge): `vertices` in the object's local space and `triangles`,
/// three indices into `vertices` a triangle. Both sides of a triangle are solid for ray casts. The mesh
/// comes from the scene, or from another component in code through SetMesh (a road component builds its
/// mesh in OnLoad or OnCreate and hands it over). A list that is not a whole number of triangles or an
/// index out of range leaves the collider empty, with a warning in the log.
class MeshCollider : public Collider {
public:
    MeshCollider();
    ~MeshCollider() override;

    /// Vertex positions, object local space.
    std::vector<Vector3> vertices;
    /// Vertex indices, three a triangle.
    std::vector<int> triangles;

    /// Replaces the mesh; a collider already in a world rebuilds its shape at once (the cost of building a
    /// bounding-volume tree over the triangles). Call it from OnLoad/OnCreate of the giving component, or
    /// later to change the mesh; changing the public lists directly takes effect only at creation.
    void SetMesh(std::vector<Vector3> newVertices, std::vector<int> newTriangles);
    /// Starts building the shape of the lists as they are now on a thread of its own, for a collider not yet in a
    /// world (a road that a component lays while its scene loads): its entry into the world then takes that
    /// shape instead of building one, unless the lists have changed meanwhile. Without a thread to be had the
    /// shape is built at the entry as usual.
    void PrepareShapeInBackground();

    /// The mesh the shape was built from (empty without a shape) and its triangles by column, for rays
    /// straight down.
    const std::vector<Vector3>& builtVertices() const { return builtVertices_; }
    const std::vector<int>& builtTriangles() const { return builtTriangles_; }
    const TriangleColumns& columns() const { return columns_; }

protected:
    std::unique_ptr<btCollisionShape> BuildShape(std::string& problem) override;

private:
    /// A shape with everything it reads: Bullet reads the triangles from these copies, so the public lists may
    /// change freely.
    struct Built {
        std::vector<Vector3> vertices;
        std::vector<int> triangles;
        std::unique_ptr<btTriangleIndexVertexArray> meshData;
        TriangleColumns columns;
        std::unique_ptr<btCollisionShape> shape;
        std::string problem;
    };
    static Built Build(std::vector<Vector3> vertices, std::vector<int> triangles);
    /// Waits for a shape being prepared and drops it.
    void DropPrepared();

    std::vector<Vector3> builtVertices_;
    std::vector<int> builtTriangles_;
    std::unique_ptr<btTriangleIndexVertexArray> meshData_;
    TriangleColumns columns_;
    std::future<Built> prepared_;
};

}  // namespace velmora
