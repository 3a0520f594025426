#include "platform/bullet/MeshCollider.h"

#include <btBulletCollisionCommon.h>

namespace velmora {

MeshCollider::MeshCollider() = default;

MeshCollider::~MeshCollider() { ReleaseShape(); }

void MeshCollider::SetMesh(std::vector<Vector3> newVertices, std::vector<int> newTriangles) {
    vertices = std::move(newVertices);
    triangles = std::move(newTriangles);
    ShapeChanged();
}

std::unique_ptr<btCollisionShape> MeshCollider::BuildShape(std::string& problem) {
    meshData_.reset();
    builtVertices_.clear();
    builtTriangles_.clear();
    columns_ = {};
    if (triangles.empty()) {
        problem = "the mesh has no triangles";
        return nullptr;
    }
    if (triangles.size() % 3 != 0) {
        problem = "the triangle list has " + std::to_string(triangles.size()) + " indices, not a multiple of 3";
        return nullptr;
    }
    // Bullet's bounding-volume tree numbers the triangles of a part in 21 bits.
    constexpr std::size_t MaxTriangles = std::size_t{1} << 21;
    if (triangles.size() / 3 > MaxTriangles) {
        problem = "the mesh has " + std::to_string(triangles.size() / 3) + " triangles; at most " +
                  std::to_string(MaxTriangles) + " are possible";
        return nullptr;
    }
    for (int index : triangles) {
        if (index < 0 || static_cast<std::size_t>(index) >= vertices.size()) {
            problem = "triangle index " + std::to_string(index) + " is outside the " + std::to_string(vertices.size()) +
                      " vertices";
            return nullptr;
        }
    }
    builtVertices_ = vertices;
    builtTriangles_ = triangles;
    columns_.Build(builtVertices_, builtTriangles_);

    static_assert(sizeof(Vector3) == 3 * sizeof(float), "Bullet reads the vertices as packed floats");
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(builtTriangles_.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(builtTriangles_.data());
    part.m_triangleIndexStride = 3 * sizeof(int);
    part.m_numVertices = static_cast<int>(builtVertices_.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(builtVertices_.data());
    part.m_vertexStride = sizeof(Vector3);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    meshData_ = std::make_unique<btTriangleIndexVertexArray>();
    meshData_->addIndexedMesh(part, PHY_INTEGER);
    return std::make_unique<btBvhTriangleMeshShape>(meshData_.get(), true);
}

}  // namespace velmora
