#include "ride/RideTerrain.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "platform/bullet/MeshCollider.h"
#include "platform/bullet/TerrainCollider.h"
#include "platform/engine/UnsetReference.h"
#include "platform/math/Mathf.h"
#include "route/BigWaypointCircuit.h"

namespace velmora {

namespace {

// Lattice value noise: a hash of the integer corner and the seed, smoothly interpolated.
float Lattice(std::int32_t x, std::int32_t z, std::int32_t seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(z) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF) * 2.0f - 1.0f;
}

float ValueNoise(float x, float z, std::int32_t seed) {
    float fx = std::floor(x), fz = std::floor(z);
    auto ix = static_cast<std::int32_t>(fx), iz = static_cast<std::int32_t>(fz);
    float tx = x - fx, tz = z - fz;
    tx = tx * tx * (3.0f - 2.0f * tx);
    tz = tz * tz * (3.0f - 2.0f * tz);
    float a = Lattice(ix, iz, seed), b = Lattice(ix + 1, iz, seed);
    float c = Lattice(ix, iz + 1, seed), d = Lattice(ix + 1, iz + 1, seed);
    return Mathf::LerpUnclamped(Mathf::LerpUnclamped(a, b, tx), Mathf::LerpUnclamped(c, d, tx), tz);
}

float SmoothStep(float edge0, float edge1, float x) {
    float t = Mathf::Clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

// Horizontal distance from p to the segment a-b, and the height of the segment at the nearest point.
float SegmentDistance(Vector2 p, Vector3 a, Vector3 b, float& height) {
    Vector2 ab{b.x - a.x, b.z - a.z};
    Vector2 ap{p.x - a.x, p.y - a.z};
    float lengthSquared = ab.x * ab.x + ab.y * ab.y;
    float t = lengthSquared > 0.0f ? Mathf::Clamp01((ap.x * ab.x + ap.y * ab.y) / lengthSquared) : 0.0f;
    height = a.y + (b.y - a.y) * t;
    float dx = ap.x - ab.x * t, dz = ap.y - ab.y * t;
    return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

float RideTerrain::LandHeight(float x, float z) const {
    float h = baseHeight + (landFollowsRoute ? RouteSurfaceAt(x, z) : 0.0f);
    float amplitude = hillHeight;
    float wavelength = hillWavelength;
    for (int octave = 0; octave < 4; ++octave) {
        h += amplitude * ValueNoise(x / wavelength, z / wavelength, seed + octave * 101);
        amplitude *= 0.45f;
        wavelength *= 0.5f;
    }
    const float cx = origin_.x + size * 0.5f, cz = origin_.y + size * 0.5f;
    float r = std::sqrt((x - cx) * (x - cx) + (z - cz) * (z - cz));
    h -= basinDepth * std::exp(-(r / basinRadius) * (r / basinRadius));
    // Higher ground toward the edges, so the world does not end in a cliff at the horizon.
    h += 40.0f * SmoothStep(size * 0.38f, size * 0.5f, r);
    return h;
}

void RideTerrain::EnsureBuilt() {
    if (!built_) OnLoad();
}

void RideTerrain::OnLoad() {
    if (built_) return;
    if (!circuit) throw std::runtime_error("the terrain needs its route (\"circuit\")");
    if (resolution < 2 || !(size > 0.0f) || !(roadStep > 0.0f) || !(roadWidth > 0.0f))
        throw std::runtime_error(
            "the terrain needs a resolution of at least 2 and a positive size, road width and step");
    Build();
    // The road's collision tree is built beside the rest of the load (the scenery), not when the scene starts.
    if (road) {
        road->SetMesh(roadVertices_, roadTriangles_);
        road->PrepareShapeInBackground();
        roadHandedOver_ = true;
    }
}

void RideTerrain::Build() {
    // The road follows the route's own curve: a private copy of the circuit queried in scene order (the
    // travel direction does not change the curve).
    BigWaypointCircuit curve;
    curve.waypointList.items = circuit->waypointList.items;
    curve.smoothRoute = circuit->smoothRoute;
    curve.direction = true;
    curve.OnCreate();
    curve.GetRoutePosition(0.0f);
    const float length = curve.Length();

    // An out-and-back ring rides one road twice: the road is laid once, from waypoint 0 to the far end, as an
    // open strip (two coinciding strips would flicker where they overlap).
    const auto& distances = curve.distances();
    const int waypoints = curve.numPoints();
    const bool open = (roadStartWaypoint != 0 || roadEndWaypoint != 0) && roadStartWaypoint < waypoints &&
                      roadEndWaypoint < waypoints && roadStartWaypoint != roadEndWaypoint;
    float roadFrom = 0.0f, roadLength = length;
    if (open) {
        roadFrom = distances[static_cast<std::size_t>(roadStartWaypoint)];
        const float to = distances[static_cast<std::size_t>(roadEndWaypoint)];
        if (roadFrom > to) roadFrom -= length;  // through the end of the ring and waypoint 0
        roadLength = to - roadFrom;
    }
    std::vector<Vector3> samples;
    if (waypoints >= 2 && roadLength > 0.0f) {
        // Counted in double and checked before the conversion, which is undefined beyond the int range.
        const double wanted = std::ceil(static_cast<double>(roadLength) / static_cast<double>(roadStep));
        if (!(2.0 * wanted <= MaxRoadTriangles)) {
            std::ostringstream message;
            message << "field \"roadStep\": the road of " << std::fixed << std::setprecision(0) << roadLength
                    << " m at a step of " << std::setprecision(2) << roadStep << " m would have "
                    << std::setprecision(0) << 2.0 * wanted << " triangles; it may have at most " << MaxRoadTriangles
                    << " (a larger roadStep or a shorter route)";
            throw std::runtime_error(message.str());
        }
        const int count = std::max(3, static_cast<int>(wanted));
        for (int k = 0; k < count; ++k) samples.push_back(curve.GetRoutePosition(roadFrom + roadLength * k / count));
        if (open) samples.push_back(curve.GetRoutePosition(roadFrom + roadLength));
    }

    // Road: a flat cross-section at each sample, across the horizontal heading.
    roadVertices_.clear();
    roadTriangles_.clear();
    const int n = static_cast<int>(samples.size());
    const float half = roadWidth * 0.5f;
    Vector3 origin = transform().position();
    for (int k = 0; k < n; ++k) {
        Vector3 ahead = open ? samples[std::min(k + 1, n - 1)] - samples[std::max(k - 1, 0)]
                             : samples[(k + 1) % n] - samples[(k - 1 + n) % n];
        Vector3 across = Vector3(ahead.z, 0.0f, -ahead.x).Normalized();
        if (across.SqrMagnitude() == 0.0f) across = Vector3::Right();
        // Mesh vertices are local to the road object, which sits at the world origin.
        roadVertices_.push_back(samples[k] - across * half);
        roadVertices_.push_back(samples[k] + across * half);
    }
    const int segments = open ? n - 1 : n;
    for (int k = 0; k < segments; ++k) {
        int a = 2 * k, b = 2 * k + 1, c = 2 * ((k + 1) % n), d = 2 * ((k + 1) % n) + 1;
        roadTriangles_.insert(roadTriangles_.end(), {a, c, b, b, c, d});
    }

    // Terrain: land heights, flattened under the road and eased back beyond it.
    cell_ = size / static_cast<float>(resolution - 1);
    origin_ = {origin.x, origin.z};
    if (landFollowsRoute) BuildRouteSurface(samples);
    const float reach = half + flatMargin + shoulder;
    const float bucketSize = std::max(reach, 1.0f);
    auto key = [bucketSize](float x, float z) {
        auto bx = static_cast<std::int64_t>(std::floor(x / bucketSize));
        auto bz = static_cast<std::int64_t>(std::floor(z / bucketSize));
        return (bx << 32) ^ (bz & 0xFFFFFFFF);
    };
    std::unordered_map<std::int64_t, std::vector<int>> buckets;
    for (int k = 0; k < segments; ++k) buckets[key(samples[k].x, samples[k].z)].push_back(k);

    heights_.assign(static_cast<std::size_t>(resolution) * static_cast<std::size_t>(resolution), 0.0f);
    // Every height depends on its own grid point only, so bands of rows are worked out on several threads
    // (the same numbers in any split); the ride waits for its ground as it loads.
    auto band = [&](int firstRow, int endRow) {
        for (int row = firstRow; row < endRow; ++row) {
            for (int column = 0; column < resolution; ++column) {
                const float x = origin_.x + column * cell_;
                const float z = origin_.y + row * cell_;
                float h = LandHeight(x, z) - origin.y;
                float nearest = reach;
                float roadHeight = 0.0f;
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dz = -1; dz <= 1; ++dz) {
                        auto found = buckets.find(key(x + dx * bucketSize, z + dz * bucketSize));
                        if (found == buckets.end()) continue;
                        for (int k : found->second) {
                            float segmentHeight;
                            float distance = SegmentDistance({x, z}, samples[k], samples[(k + 1) % n], segmentHeight);
                            if (distance < nearest) {
                                nearest = distance;
                                roadHeight = segmentHeight;
                            }
                        }
                    }
                if (nearest < reach) {
                    float bed = roadHeight - roadClearance - origin.y;
                    float w = SmoothStep(half + flatMargin, reach, nearest);
                    // Under the road itself the land never rises above the bed.
                    h = nearest <= half + flatMargin ? bed : Mathf::LerpUnclamped(bed, h, w);
                }
                heights_[static_cast<std::size_t>(row) * resolution + column] = h;
            }
        }
    };
    const int workers = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 16);
    const int rowsEach = (resolution + workers - 1) / workers;
    std::vector<std::thread> helpers;
    for (int first = rowsEach; first < resolution; first += rowsEach) {
        const int end = std::min(resolution, first + rowsEach);
        try {
            helpers.emplace_back(band, first, end);
        } catch (const std::system_error&) {
            band(first, end);  // no thread to be had: this band here
        }
    }
    band(0, std::min(resolution, rowsEach));
    for (std::thread& helper : helpers) helper.join();
    built_ = true;
}

void RideTerrain::BuildRouteSurface(const std::vector<Vector3>& samples) {
    // A coarse grid over the terrain: each cell the mean height of the road in it, the cells the road does not
    // cross relaxed toward the mean of their neighbours, which makes a smooth surface through the road.
    constexpr int Columns = 65;
    surfaceColumns_ = Columns;
    surfaceCell_ = size / static_cast<float>(Columns - 1);
    surface_.assign(Columns * Columns, 0.0f);
    std::vector<float> weight(Columns * Columns, 0.0f);
    double sum = 0.0;
    for (const Vector3& p : samples) {
        int gx = static_cast<int>(std::lround((p.x - origin_.x) / surfaceCell_));
        int gz = static_cast<int>(std::lround((p.z - origin_.y) / surfaceCell_));
        if (gx < 0 || gz < 0 || gx >= Columns || gz >= Columns) continue;
        surface_[gz * Columns + gx] += p.y;
        weight[gz * Columns + gx] += 1.0f;
        sum += p.y;
    }
    const float mean = samples.empty() ? 0.0f : static_cast<float>(sum / static_cast<double>(samples.size()));
    for (int i = 0; i < Columns * Columns; ++i) surface_[i] = weight[i] > 0.0f ? surface_[i] / weight[i] : mean;
    for (int pass = 0; pass < 600; ++pass)
        for (int z = 0; z < Columns; ++z)
            for (int x = 0; x < Columns; ++x) {
                if (weight[z * Columns + x] > 0.0f) continue;
                auto at = [&](int cx, int cz) {
                    return surface_[std::clamp(cz, 0, Columns - 1) * Columns + std::clamp(cx, 0, Columns - 1)];
                };
                surface_[z * Columns + x] = 0.25f * (at(x - 1, z) + at(x + 1, z) + at(x, z - 1) + at(x, z + 1));
            }
}

float RideTerrain::RouteSurfaceAt(float x, float z) const {
    if (surface_.empty()) return 0.0f;
    const int last = surfaceColumns_ - 1;
    float gx = Mathf::Clamp((x - origin_.x) / surfaceCell_, 0.0f, static_cast<float>(last));
    float gz = Mathf::Clamp((z - origin_.y) / surfaceCell_, 0.0f, static_cast<float>(last));
    int x0 = std::min(static_cast<int>(gx), last - 1), z0 = std::min(static_cast<int>(gz), last - 1);
    float tx = gx - x0, tz = gz - z0;
    auto at = [&](int cx, int cz) { return surface_[static_cast<std::size_t>(cz) * surfaceColumns_ + cx]; };
    return Mathf::LerpUnclamped(Mathf::LerpUnclamped(at(x0, z0), at(x0 + 1, z0), tx),
                                Mathf::LerpUnclamped(at(x0, z0 + 1), at(x0 + 1, z0 + 1), tx), tz);
}

void RideTerrain::OnCreate() {
    if (!built_ && circuit) Build();
    if (auto* collider = GetComponent<TerrainCollider>()) {
        // The collider's grid starts at its object's origin: the terrain object sits at the grid's corner
        // in x and z, so the samples are handed over relative to it.
        collider->SetHeights(resolution, resolution, heights_, {cell_, cell_});
    }
    if (road) {
        if (!roadHandedOver_) road->SetMesh(roadVertices_, roadTriangles_);
        roadHandedOver_ = true;
    } else
        WarnUnsetReference(*this, "road", "the road is not solid: the bike rides on the land beside it");
}

std::size_t RideTerrain::terrainTriangleCount() const {
    return resolution < 2 ? 0
                          : 2u * static_cast<std::size_t>(resolution - 1) * static_cast<std::size_t>(resolution - 1);
}

float RideTerrain::HeightAt(float worldX, float worldZ) const {
    if (heights_.empty()) return 0.0f;
    float gx = Mathf::Clamp((worldX - origin_.x) / cell_, 0.0f, static_cast<float>(resolution - 1));
    float gz = Mathf::Clamp((worldZ - origin_.y) / cell_, 0.0f, static_cast<float>(resolution - 1));
    int x0 = std::min(static_cast<int>(gx), resolution - 2), z0 = std::min(static_cast<int>(gz), resolution - 2);
    float tx = gx - x0, tz = gz - z0;
    auto at = [&](int x, int z) { return heights_[static_cast<std::size_t>(z) * resolution + x]; };
    return Mathf::LerpUnclamped(Mathf::LerpUnclamped(at(x0, z0), at(x0 + 1, z0), tx),
                                Mathf::LerpUnclamped(at(x0, z0 + 1), at(x0 + 1, z0 + 1), tx), tz) +
           transform().position().y;
}

}  // namespace velmora
