/*
 * Turns vertex and index lists into a Bullet triangle mesh shape, on the calling thread or ahead
 * of time on another. Build checks the lists and bundles the shape with the data it reads;
 * BuildShape picks a prepared or fresh bundle and moves that data into the members. The data must
 * outlive the shape, which fixes the order of teardown.
 */
#include "platform/bullet/MeshCollider.h"

#include <btBulletCollisionCommon.h>

namespace velmora {

MeshCollider::MeshCollider() = default;

MeshCollider::~MeshCollider() {
    DropPrepared();
    // Must happen here: by the time the base destructor runs, the lists the shape reads are
    // already gone.
    ReleaseShape();
}

void MeshCollider::SetMesh(std::vector<Vector3> newVertices, std::vector<int> newTriangles) {
    DropPrepared();
    vertices = std::move(newVertices);
    triangles = std::move(newTriangles);
    ShapeChanged();
}

void MeshCollider::PrepareShapeInBackground() {
    DropPrepared();
    try {
        // std::async copies both lists before it returns, so the thread never reads the public
        // ones, which may change meanwhile.
        prepared_ = std::async(std::launch::async, &MeshCollider::Build, vertices, triangles);
    } catch (const std::system_error&) {
        // No thread to be had: the shape is built when the collider enters its world.
    }
}

void MeshCollider::DropPrepared() {
    // Blocks until the background build ends, so SetMesh or destruction may wait for a whole
    // build.
    if (prepared_.valid()) prepared_.wait();
    prepared_ = {};
}

MeshCollider::Built MeshCollider::Build(std::vector<Vector3> vertices, std::vector<int> triangles) {
    Built built;
    if (triangles.empty()) {
        built.problem = "the mesh has no triangles";
        return built;
    }
    if (triangles.size() % 3 != 0) {
        built.problem = "the triangle list has " + std::to_string(triangles.size()) + " indices, not a multiple of 3";
        return built;
    }
    // Bullet's bounding-volume tree numbers the triangles of a part in 21 bits.
    constexpr std::size_t MaxTriangles = std::size_t{1} << 21;
    if (triangles.size() / 3 > MaxTriangles) {
        built.problem = "the mesh has " + std::to_string(triangles.size() / 3) + " triangles; at most " +
                        std::to_string(MaxTriangles) + " are possible";
        return built;
    }
    // Bullet follows the indices through raw pointers, so each is checked first: with 4 vertices,
    // index 3 passes and 4 is refused.
    for (int index : triangles) {
        if (index < 0 || static_cast<std::size_t>(index) >= vertices.size()) {
            built.problem = "triangle index " + std::to_string(index) + " is outside the " +
                            std::to_string(vertices.size()) + " vertices";
            return built;
        }
    }
    // The lists reach their final storage before Bullet is given pointers into it.
    built.vertices = std::move(vertices);
    built.triangles = std::move(triangles);
    built.columns.Build(built.vertices, built.triangles);

    static_assert(sizeof(Vector3) == 3 * sizeof(float), "Bullet reads the vertices as packed floats");
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(built.triangles.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(built.triangles.data());
    part.m_triangleIndexStride = 3 * sizeof(int);
    part.m_numVertices = static_cast<int>(built.vertices.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(built.vertices.data());
    part.m_vertexStride = sizeof(Vector3);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    built.meshData = std::make_unique<btTriangleIndexVertexArray>();
    built.meshData->addIndexedMesh(part, PHY_INTEGER);
    built.shape = std::make_unique<btBvhTriangleMeshShape>(built.meshData.get(), true);
    return built;
}

std::unique_ptr<btCollisionShape> MeshCollider::BuildShape(std::string& problem) {
    Built built;
    if (prepared_.valid()) {
        // get() empties the future, so a prepared shape is used at most once. One that failed or
        // no longer matches the lists is discarded and built anew below, which also yields the
        // problem text.
        Built prepared = prepared_.get();
        if (prepared.shape && prepared.vertices == vertices && prepared.triangles == triangles)
            built = std::move(prepared);
    }
    // Moving the lists below keeps their storage, which the shape reads.
    if (!built.shape) built = Build(vertices, triangles);
    problem = built.problem;
    // Frees the previous mesh's storage; Rebuild has already dropped the shape that read it.
    builtVertices_ = std::move(built.vertices);
    builtTriangles_ = std::move(built.triangles);
    meshData_ = std::move(built.meshData);
    columns_ = std::move(built.columns);
    return std::move(built.shape);
}

}  // namespace velmora
