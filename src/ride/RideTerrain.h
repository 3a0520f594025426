#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/math/Vector2.h"
#include "platform/math/Vector3.h"

namespace velmora {

class BigWaypointCircuit;
class MeshCollider;

/// The ground of the ride: a height field generated from a seed and a few shape parameters, with a road
/// laid along the route's smooth curve and the terrain eased under it, so that the road has the route's
/// climbs and descents and no steps. Built on the loading thread (OnLoad); handed to the terrain collider
/// on the same object and to the road's mesh collider when created.
class RideTerrain : public Component {
public:
    /// The route whose curve the road follows (its waypoints are read while loading).
    BigWaypointCircuit* circuit = nullptr;
    /// The road's collider; receives the road mesh.
    MeshCollider* road = nullptr;
    std::int32_t seed = 1;
    /// Side of the square terrain, metres: from the object's x and z along +x and +z (the lake basin sits
    /// in its middle).
    float size = 2400.0f;
    /// Height samples along each side.
    std::int32_t resolution = 257;
    /// Height of the open land and the size of its rolling hills, metres.
    float baseHeight = 30.0f;
    float hillHeight = 22.0f;
    float hillWavelength = 650.0f;
    /// A lake basin in the middle: depth below the land and radius, metres.
    float basinDepth = 50.0f;
    float basinRadius = 480.0f;
    /// Road width, metres; the terrain lies flat under it and out to `flatMargin` beyond its edges, then
    /// eases back to the land over `shoulder`.
    float roadWidth = 6.0f;
    float flatMargin = 14.0f;
    float shoulder = 30.0f;
    /// How far the terrain sits below the road surface where it is flattened, metres.
    float roadClearance = 0.4f;
    /// Distance between road cross-sections along the route, metres.
    float roadStep = 2.0f;
    /// The land lies around the route's own heights (a smooth surface through them, with the hills on top and
    /// `baseHeight` above it) instead of around `baseHeight`: for a route from a GPS track, whose heights can
    /// be anything.
    bool landFollowsRoute = false;
    /// Both 0: the road runs round the whole ring. Otherwise the road is one open strip from waypoint
    /// `roadStartWaypoint` (going on through the end of the ring and waypoint 0 when it is beyond
    /// `roadEndWaypoint`) to waypoint `roadEndWaypoint`, because the rest of the ring rides the same road
    /// again (an out-and-back route).
    std::int32_t roadStartWaypoint = 0;
    std::int32_t roadEndWaypoint = 0;

    /// The most triangles the road may have (two a cross-section); a route and `roadStep` that would need more
    /// are refused at load. Bullet's triangle mesh addresses at most 2^21 triangles.
    static constexpr double MaxRoadTriangles = 1000000.0;

    void OnLoad() override;
    void OnCreate() override;
    /// Builds the ground now if it was not built yet (for what is laid on it while loading).
    void EnsureBuilt();

    // What was built (valid after loading).
    int columns() const { return resolution; }
    float cellSize() const { return cell_; }
    const std::vector<float>& heights() const { return heights_; }
    const std::vector<Vector3>& roadVertices() const { return roadVertices_; }
    const std::vector<int>& roadTriangles() const { return roadTriangles_; }
    /// Triangles of the height field.
    std::size_t terrainTriangleCount() const;
    /// The lake basin's centre (the middle of the grid), world x and z.
    Vector2 centre() const { return {origin_.x + size * 0.5f, origin_.y + size * 0.5f}; }
    /// World x and z of the grid's first sample.
    Vector2 origin() const { return origin_; }
    /// Terrain height at a world point (bilinear between samples), before any collider; points beyond the grid
    /// take the height of its nearest edge.
    float HeightAt(float worldX, float worldZ) const;

private:
    float LandHeight(float x, float z) const;
    void Build();
    /// The smooth surface through the road's heights that the land follows with `landFollowsRoute`.
    void BuildRouteSurface(const std::vector<Vector3>& samples);
    float RouteSurfaceAt(float x, float z) const;

    float cell_ = 0.0f;
    Vector2 origin_;
    std::vector<float> heights_;
    std::vector<Vector3> roadVertices_;
    std::vector<int> roadTriangles_;
    bool built_ = false;
    /// The road collider has this terrain's road mesh (given while loading, with its tree built beside the load).
    bool roadHandedOver_ = false;
    std::vector<float> surface_;
    int surfaceColumns_ = 0;
    float surfaceCell_ = 0.0f;
};

}  // namespace velmora
