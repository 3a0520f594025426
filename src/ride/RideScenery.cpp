/*
 * Generates the world around the road from the terrain and a seed: road and verge meshes, lamps, a
 * pier, a farm, a tower, plants and a ring of distant hills. OnLoad checks the settings and
 * computes everything into member arrays; OnCreate hands those arrays to the receivers that are
 * set. The build steps depend on each other: the road step fills the samples and buckets that
 * RoadDistance searches, the landmark step uses them, and the plant step also keeps clear of the
 * landmarks through Free. Placement draws on seeded noise and a seeded generator, so equal inputs
 * give an equal world.
 */
#include "ride/RideScenery.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/math/Mathf.h"
#include "platform/math/Quaternion.h"
#include "platform/render/RenderMesh.h"
#include "ride/RideTerrain.h"

namespace velmora {

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

// A small generator of our own (splitmix64), so the same seed gives the same world with any standard library.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    // The state moves on by a fixed odd step and the result is a scrambled copy of it, so the
    // scrambling never feeds back into the sequence. Unsigned overflow wraps and is part of the
    // method.
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    /// 0 <= value < 1.
    float Unit() { return static_cast<float>(Next() >> 40) / static_cast<float>(1ull << 24); }
    // Uses exactly one draw, like Unit, so each call moves the sequence on by one.
    float Between(float low, float high) { return low + (high - low) * Unit(); }

private:
    std::uint64_t state_;
};

// Hashes a grid point to a fixed value in -1..1. The casts to unsigned let negative coordinates
// and large products wrap in a defined way. Only the low 24 bits are kept, which a float holds
// exactly: 0 gives -1 and 0xFFFFFF gives 1.
float Lattice(std::int32_t x, std::int32_t z, std::int32_t seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(z) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF) * 2.0f - 1.0f;
}

// Smooth value noise in -1..1.
float Noise(float x, float z, std::int32_t seed) {
    // Floor and not a plain cast, so negative coordinates fall in the right cell: x = -0.25
    // belongs to cell -1 with an offset of 0.75.
    const float fx = std::floor(x), fz = std::floor(z);
    const auto ix = static_cast<std::int32_t>(fx), iz = static_cast<std::int32_t>(fz);
    float tx = x - fx, tz = z - fz;
    // Eases the offset so the slope is zero at both sides of a cell, which lets neighbouring cells
    // join without a crease. An offset of 0.25 becomes 0.0625 * 2.5 = 0.156.
    tx = tx * tx * (3.0f - 2.0f * tx);
    tz = tz * tz * (3.0f - 2.0f * tz);
    const float a = Lattice(ix, iz, seed), b = Lattice(ix + 1, iz, seed);
    const float c = Lattice(ix, iz + 1, seed), d = Lattice(ix + 1, iz + 1, seed);
    return Mathf::LerpUnclamped(Mathf::LerpUnclamped(a, b, tx), Mathf::LerpUnclamped(c, d, tx), tz);
}

// Rises from 0 at edge0 to 1 at edge1 and stays flat outside them. The edges must differ, since
// their difference is the divisor.
float SmoothStep(float edge0, float edge1, float x) {
    const float t = Mathf::Clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

// Degrees of the turn about the vertical that points +z along (x, z).
float YawToward(float x, float z) { return std::atan2(x, z) * 180.0f / Pi; }

// The factor is not clamped, so callers pass 0..1. The result is opaque whatever the alpha of the
// two inputs.
Color Mix(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1.0f};
}

}  // namespace

void RideScenery::OnLoad() {
    if (!terrain) throw std::runtime_error("the scenery needs its terrain (\"terrain\")");
    // The comparisons are written as "not in range" so that a NaN setting is turned away too.
    // Positive litEvery and lampSpacing also guarantee that the lamp loops in BuildRoad move
    // forward and end.
    if (treeCount < 0 || bushCount < 0 || !(vergeWidth >= 0.0f) || !(litEvery > 0.0f) || !(litLength >= 0.0f) ||
        !(lampSpacing > 1.0f))
        throw std::runtime_error(
            "the scenery needs counts of 0 or more, a verge of 0 or more, and positive lit stretch and lamp spacings");
    Build();
}

void RideScenery::OnCreate() {
    // What has no receiver is left out of the world; the log says once which.
    std::string missing;
    if (!roadSurface) missing += " roadSurface";
    if (!verge) missing += " verge";
    if (!hills) missing += " hills";
    if (!plants) missing += " plants";
    if (!lamps) missing += " lamps";
    if (!water) missing += " water";
    if (!pier) missing += " pier";
    if (!farm) missing += " farm";
    if (!tower) missing += " tower";
    if (!terrain) missing += " terrain";
    if (!missing.empty()) engine().log().Error("RideScenery on \"" + gameObject().name() + "\": not set:" + missing);
    // Builds only if OnLoad has not done so already.
    if (!built_ && terrain) Build();
    if (roadSurface) roadSurface->SetMesh(roadVertices_, roadTriangles_, roadColors_, roadUv_, roadLight_);
    if (verge) verge->SetMesh(vergeVertices_, vergeTriangles_, vergeColors_, {}, vergeLight_);
    if (hills) hills->SetMesh(hillVertices_, hillTriangles_, hillColors_);
    if (plants) plants->SetInstances(plants_);
    if (lamps) lamps->SetInstances(lamps_);
    // Moves a landmark's object to its computed place, and skips one that is not set. The yaw
    // turns it about the vertical only, so it stands upright on any slope.
    auto place = [](Transform* t, Vector3 position, float yaw) {
        if (!t) return;
        t->SetPosition(position);
        t->SetRotation(Quaternion::Euler(0.0f, yaw, 0.0f));
    };
    if (havePier_) place(pier, pierPosition_, pierYaw_);
    // With no suitable shore the pier's object is switched off rather than left standing where the
    // scene had it.
    if (pier) pier->gameObject().SetActive(havePier_);
    place(farm, farmPosition_, farmYaw_);
    place(tower, towerPosition_, 0.0f);
}

void RideScenery::Build() {
    // The steps below read the terrain's road vertices and heights, so the terrain has to be
    // complete first.
    terrain->EnsureBuilt();
    // Without water the level lies far below any ordinary ground, so the "dry enough" tests pass
    // and no shore is found for a pier.
    waterLevel_ = water ? water->position().y : -1e9f;
    BuildRoad();
    // Needs the samples and buckets from BuildRoad, and must come before PlacePlants, which asks
    // Free about the places chosen here.
    PlaceLandmarks();
    PlacePlants();
    BuildHills();
    built_ = true;
}

void RideScenery::BuildRoad() {
    centres_.clear();
    across_.clear();
    distances_.clear();
    const auto& road = terrain->roadVertices();
    // The terrain lists its road as pairs, left edge then right edge, one pair a sample.
    const std::size_t n = road.size() / 2;
    for (std::size_t k = 0; k < n; ++k) {
        const Vector3 left = road[2 * k], right = road[2 * k + 1];
        centres_.push_back((left + right) * 0.5f);
        across_.push_back((right - left).Normalized());
        distances_.push_back(k == 0 ? 0.0f : distances_.back() + Vector3::Distance(centres_[k], centres_[k - 1]));
    }
    halfWidth_ = terrain->roadWidth * 0.5f;
    // Adds the stretch from the last sample back to the first, since the road is a closed loop.
    // Four samples at the corners of a 10 m square have distances 0, 10, 20 and 30 and a length of
    // 40.
    length_ = n > 1 ? distances_.back() + Vector3::Distance(centres_.back(), centres_.front()) : 0.0f;

    // Buckets over the samples for RoadDistance.
    const Vector2 origin = terrain->origin();
    // The terrain's origin is a flat point: its y holds the world's z. The same goes for the
    // terrain's centre.
    bucketOrigin_ = origin;
    // The extra bucket takes in points lying exactly on the far edge: a size of 100 with buckets
    // of 30 gives 4 + 1 = 5 a side.
    bucketsX_ = std::max(1, static_cast<int>(std::ceil(terrain->size / bucketSize_)) + 1);
    bucketsZ_ = bucketsX_;
    buckets_.assign(static_cast<std::size_t>(bucketsX_) * static_cast<std::size_t>(bucketsZ_), {});
    for (std::size_t k = 0; k < n; ++k) {
        // Samples off the ground's square are put in the nearest border bucket, so none is lost
        // and the index stays in range.
        const int bx = std::clamp(static_cast<int>((centres_[k].x - origin.x) / bucketSize_), 0, bucketsX_ - 1);
        const int bz = std::clamp(static_cast<int>((centres_[k].z - origin.y) / bucketSize_), 0, bucketsZ_ - 1);
        buckets_[static_cast<std::size_t>(bz) * bucketsX_ + bx].push_back(static_cast<int>(k));
    }

    // Lamps along the lit stretches, beside the road's right edge (in scene order), their arms over the road.
    lamps_.clear();
    std::vector<float> lampDistances;
    if (length_ > 0.0f && litLength > 0.0f) {
        // A lit stretch is centred on every multiple of litEvery from the start of the lap, so the
        // first begins before 0. Such distances are wrapped onto the lap: -20 on a lap of 1000 m
        // becomes -20 + 1000 = 980.
        for (float centre = 0.0f; centre < length_; centre += litEvery)
            for (float d = centre - litLength * 0.5f; d < centre + litLength * 0.5f; d += lampSpacing)
                lampDistances.push_back(d - std::floor(d / length_) * length_);
        std::sort(lampDistances.begin(), lampDistances.end());
        for (float d : lampDistances) {
            // Finds the last sample at or before d. The first distance is 0 and d is not negative,
            // so upper_bound never returns the beginning and the subtraction cannot go below 0.
            const auto k = static_cast<std::size_t>(std::upper_bound(distances_.begin(), distances_.end(), d) -
                                                    distances_.begin() - 1);
            const Vector3 side = across_[k];
            // The foot stands 0.4 m beyond the outer edge of the verge, and takes its height from
            // the ground there and not from the road.
            const Vector3 foot = centres_[k] + side * (halfWidth_ + vergeWidth + 0.4f);
            InstanceSet::Instance lamp;
            lamp.position = {foot.x, terrain->HeightAt(foot.x, foot.z), foot.z};
            lamp.yaw = YawToward(-side.x, -side.z);
            lamp.shape = InstanceSet::Shape::Lamp;
            lamps_.push_back(lamp);
        }
    }
    // Light of the lamps on the road: pools along it, strongest under each lamp.
    auto lampLight = [&](float d) {
        float light = 0.0f;
        for (float lamp : lampDistances) {
            float gap = std::fabs(d - lamp);
            // Measures the shorter way round the loop: on a lap of 1000 m, positions 990 and 5 are
            // 985 apart one way but 15 the other.
            gap = std::min(gap, length_ - gap);
            // One lamp gives 1 at its own place and about 0.37 at 11 m. By 40 m the value is near
            // two millionths, so leaving farther lamps out makes no visible step. Overlapping
            // pools add up and are capped at 1 on return.
            if (gap < 40.0f) light += std::exp(-(gap / 11.0f) * (gap / 11.0f));
        }
        return std::min(light, 1.0f);
    };

    // The road's surface: a cross-section at each sample (the first again at the end, a lap further on),
    // texture coordinates across (-0.5 .. 0.5) and along (metres).
    roadVertices_.clear();
    roadTriangles_.clear();
    roadUv_.clear();
    roadColors_.clear();
    roadLight_.clear();
    vergeVertices_.clear();
    vergeTriangles_.clear();
    vergeColors_.clear();
    vergeLight_.clear();
    // Placed after the clearing, so a road too short for a surface ends with empty meshes and not
    // with those of an earlier build.
    if (n < 2) return;
    const Color asphalt{0.23f, 0.23f, 0.25f}, gravel{0.46f, 0.44f, 0.41f}, dryGrass{0.34f, 0.44f, 0.22f};
    for (std::size_t s = 0; s <= n; ++s) {
        const std::size_t k = s % n;
        // The closing section has the first one's position but the full length as its coordinate.
        // With samples at 0, 10, 20 and 30 on a 40 m lap it gets 40; a 0 there would run the
        // texture backwards through the whole lap in the last quad.
        const float along = s == n ? length_ : distances_[k];
        // Taken at the sample's own distance, so the closing section is lit exactly like the first
        // and no seam shows.
        const float light = lampLight(distances_[k]);
        for (int side = 0; side < 2; ++side) {
            roadVertices_.push_back(road[2 * k + static_cast<std::size_t>(side)]);
            roadUv_.push_back({side == 0 ? -0.5f : 0.5f, along});
            roadColors_.push_back(asphalt);
            roadLight_.push_back(light);
        }
        // Verge: from just under each edge down to the ground beside it, four vertices a section.
        for (int side = 0; side < 2; ++side) {
            const Vector3 edge = road[2 * k + static_cast<std::size_t>(side)];
            const Vector3 out = across_[k] * (side == 0 ? -1.0f : 1.0f);
            const Vector3 outer = edge + out * vergeWidth;
            // Brings the noise from -1..1 to 0..1, so the mix below runs from 0.4 to 1 and the
            // outer edge is never plain gravel.
            const float patch = 0.5f + 0.5f * Noise(outer.x * 0.08f, outer.z * 0.08f, seed + 7);
            // The inner vertex lies 2 cm below the road's edge and the outer one 4 cm above the
            // ground, so the strip does not share a plane with either surface and flicker against
            // it.
            vergeVertices_.push_back(edge + Vector3(0, -0.02f, 0));
            vergeVertices_.push_back({outer.x, terrain->HeightAt(outer.x, outer.z) + 0.04f, outer.z});
            vergeColors_.push_back(gravel);
            vergeColors_.push_back(Mix(gravel, dryGrass, 0.4f + 0.6f * patch));
            vergeLight_.push_back(light);
            vergeLight_.push_back(light * 0.7f);
        }
    }
    // Each step joins section s to s + 1. There are n + 1 sections, so the last step reaches the
    // closing one and needs no wrap of the indices.
    for (std::uint32_t s = 0; s < n; ++s) {
        const std::uint32_t a = 2 * s, b = a + 1, c = a + 2, d = a + 3;
        roadTriangles_.insert(roadTriangles_.end(), {a, c, b, b, c, d});
        for (std::uint32_t side = 0; side < 2; ++side) {
            // The verge has four vertices a section: left edge, left outer, right edge, right
            // outer. The same vertex one section on is therefore 4 further.
            const std::uint32_t e = 4 * s + 2 * side, f = e + 1, g = e + 4, h = e + 5;
            vergeTriangles_.insert(vergeTriangles_.end(), {e, g, f, f, g, h});
        }
    }
}

// Horizontal distance from a point to the road's centre line, found by searching buckets outward.
// The search may stop once it has covered the given limit, so a result above that limit only means
// "farther than this" and can be larger than the true distance. Callers therefore compare the
// result with the same limit they pass. With fewer than two samples it returns 1e9, as if no road
// were near.
float RideScenery::RoadDistance(float x, float z, float within) const {
    if (centres_.size() < 2 || buckets_.empty()) return 1e9f;
    const int bx = static_cast<int>(std::floor((x - bucketOrigin_.x) / bucketSize_));
    const int bz = static_cast<int>(std::floor((z - bucketOrigin_.y) / bucketSize_));
    float nearest = 1e9f;
    const std::size_t n = centres_.size();
    auto search = [&](int cx, int cz) {
        // Rings around a point near the border reach outside the grid; those cells are passed
        // over.
        if (cx < 0 || cz < 0 || cx >= bucketsX_ || cz >= bucketsZ_) return;
        for (int k : buckets_[static_cast<std::size_t>(cz) * bucketsX_ + cx]) {
            const Vector3 a = centres_[static_cast<std::size_t>(k)];
            // Each sample stands for the segment to the next one, and the last sample's segment
            // leads back to the first.
            const Vector3 b = centres_[(static_cast<std::size_t>(k) + 1) % n];
            const float abx = b.x - a.x, abz = b.z - a.z, apx = x - a.x, apz = z - a.z;
            const float lengthSquared = abx * abx + abz * abz;
            // The nearest point is held between the segment's ends. Two samples in the same place
            // have no direction to project on, so the first end is used instead of dividing by
            // zero.
            const float t = lengthSquared > 0.0f ? Mathf::Clamp01((apx * abx + apz * abz) / lengthSquared) : 0.0f;
            const float ex = apx - abx * t, ez = apz - abz * t;
            nearest = std::min(nearest, std::sqrt(ex * ex + ez * ez));
        }
    };
    // Rings of buckets outward; a sample in ring r + 1 is at least r buckets away, and a segment's nearest
    // point is within one sample spacing (a few metres) of one of its ends.
    const int rings = std::max(bucketsX_, bucketsZ_) + 1;
    for (int r = 0; r <= rings; ++r) {
        // Walks the border of a square so that no cell is visited twice: the two full rows first,
        // then the side columns without their corners. Ring 0 is one cell; ring 1 is 6 + 2 = 8.
        for (int d = -r; d <= r; ++d) {
            search(bx + d, bz - r);
            if (r > 0) search(bx + d, bz + r);
            if (d > -r && d < r) {
                search(bx - r, bz + d);
                search(bx + r, bz + d);
            }
        }
        // The 10 m taken off covers a segment that comes nearer than its stored sample. Once the
        // best distance is within this reach, no unvisited bucket can improve on it. The margin
        // holds while samples are less than 10 m apart.
        const float reached = static_cast<float>(r) * bucketSize_ - 10.0f;
        if (nearest <= reached || reached > within) break;
    }
    return nearest;
}

// Tells whether a spot is clear of the landmarks, by a fixed radius for each plus the caller's
// margin: a tree with a margin of 3 must be more than 37 m from the farm's middle. Squares are
// compared, which saves the root. The pier counts only if one was placed.
bool RideScenery::Free(float x, float z, float keepAway) const {
    auto away = [&](Vector3 p, float radius) {
        return (p.x - x) * (p.x - x) + (p.z - z) * (p.z - z) > (radius + keepAway) * (radius + keepAway);
    };
    return away(farmPosition_, 34.0f) && away(towerPosition_, 6.0f) && (!havePier_ || away(pierPosition_, 8.0f));
}

void RideScenery::PlaceLandmarks() {
    const Vector2 lake = terrain->centre();
    const std::size_t n = centres_.size();
    havePier_ = false;
    if (n == 0) return;
    // Pier: from the road point nearest the lake, straight toward the lake's middle, starting on the shore.
    std::size_t nearestK = 0;
    // Holds a squared distance during the search; the root is taken once afterwards, for reach.
    float nearestDistance = 1e30f;
    for (std::size_t k = 0; k < n; ++k) {
        const float d =
            (centres_[k].x - lake.x) * (centres_[k].x - lake.x) + (centres_[k].z - lake.y) * (centres_[k].z - lake.y);
        if (d < nearestDistance) nearestDistance = d, nearestK = k;
    }
    const Vector3 start = centres_[nearestK];
    Vector3 toLake = Vector3(lake.x - start.x, 0.0f, lake.y - start.z).Normalized();
    const float reach = std::sqrt(nearestDistance);
    // Walks toward the lake in 1 m steps to the first place where the ground is more than 0.4 m
    // under the water. If none comes before the lake's middle, havePier_ stays false.
    for (float d = halfWidth_ + 4.0f; d < reach; d += 1.0f) {
        const Vector3 p = start + toLake * d;
        if (terrain->HeightAt(p.x, p.z) < waterLevel_ - 0.4f) {
            // Goes back 6 m from that wet point but no closer to the road than 2 m past the verge.
            // With a half width of 4 and a verge of 2 the limit is 8: a find at 30 m puts the foot
            // at 24, one at 10 m puts it at 8.
            const Vector3 foot = start + toLake * std::max(halfWidth_ + vergeWidth + 2.0f, d - 6.0f);
            pierPosition_ = {foot.x, waterLevel_ + 1.2f, foot.z};
            pierYaw_ = YawToward(toLake.x, toLake.z);
            havePier_ = true;
            break;
        }
    }

    // Farm: on the flattest dry ground 60 to 90 m from the road, on the side away from the lake.
    float flattest = 1e30f;
    // Every twentieth sample is enough here, as each candidate costs a road search and up to ten
    // height lookups.
    for (std::size_t k = 0; k < n; k += 20) {
        Vector3 out = across_[k];
        const Vector3 fromLake(centres_[k].x - lake.x, 0.0f, centres_[k].z - lake.y);
        if (Vector3::Dot(out, fromLake) < 0.0f) out = -out;
        for (float d : {60.0f, 75.0f, 90.0f}) {
            const Vector3 p = centres_[k] + out * d;
            // The spot is at least 60 m from its own sample, but a bend can bring another part of
            // the road closer.
            if (RoadDistance(p.x, p.z, 45.0f) < 45.0f) continue;
            float low = 1e30f, high = -1e30f;
            // Samples nine points of a 50 m square. Flatness is the highest minus the lowest, and
            // the lowest must be at least 3 m above the water, so the whole yard is dry and not
            // just its middle.
            for (float ox : {-25.0f, 0.0f, 25.0f})
                for (float oz : {-25.0f, 0.0f, 25.0f}) {
                    const float h = terrain->HeightAt(p.x + ox, p.z + oz);
                    low = std::min(low, h);
                    high = std::max(high, h);
                }
            if (low < waterLevel_ + 3.0f) continue;
            if (high - low < flattest) {
                flattest = high - low;
                farmPosition_ = {p.x, terrain->HeightAt(p.x, p.z), p.z};
                // The farmhouse's windows (its -z side) toward the road.
                farmYaw_ = YawToward(out.x, out.z);
            }
        }
    }

    // Tower: the highest ground 120 to 400 m from the road, on a 20 m grid; of equal heights the first in
    // grid order (rows, then columns). The grid points are taken highest first, so that the road distance
    // is asked of the few highest rather than of every point that is higher than all before it.
    struct Spot {
        float h, x, z;
        std::size_t order;
    };
    std::vector<Spot> spots;
    const Vector2 origin = terrain->origin();
    for (float z = origin.y + 40.0f; z < origin.y + terrain->size - 40.0f; z += 20.0f)
        for (float x = origin.x + 40.0f; x < origin.x + terrain->size - 40.0f; x += 20.0f) {
            const float h = terrain->HeightAt(x, z);
            // Keeps out points with an extremely low or NaN height; a NaN would also break the
            // ordering the sort relies on.
            if (h > -1e30f) spots.push_back({h, x, z, spots.size()});
        }
    // std::sort does not keep equal items in their order, so the stored order settles ties and the
    // choice is the same with any standard library.
    std::sort(spots.begin(), spots.end(),
              [](const Spot& a, const Spot& b) { return a.h != b.h ? a.h > b.h : a.order < b.order; });
    for (const Spot& spot : spots) {
        const float d = RoadDistance(spot.x, spot.z);
        if (d < 120.0f || d > 400.0f) continue;
        towerPosition_ = {spot.x, spot.h, spot.z};
        break;
    }
}

void RideScenery::PlacePlants() {
    plants_.clear();
    // The step through an unsigned 32-bit value keeps a negative seed from being sign-extended: -1
    // becomes 4294967295.
    Random random(static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed)));
    const Vector2 origin = terrain->origin();
    const float size = terrain->size;
    // Woods where a slow noise is high, scattered trees elsewhere; pines on the higher ground.
    const float clear = halfWidth_ + vergeWidth + 4.0f;
    int trees = 0;
    // The cap on attempts ends the loop even where little ground is suitable: for 1000 trees it
    // tries at most 14000 spots and may then settle for fewer.
    for (int attempt = 0; attempt < treeCount * 14 && trees < treeCount; ++attempt) {
        const float x = origin.x + random.Unit() * size, z = origin.y + random.Unit() * size;
        // All six random values of an attempt are drawn before any test, so a rejected attempt
        // uses as many as an accepted one. Moving a draw below a test would change every later
        // plant.
        const float roll = random.Unit(), kindRoll = random.Unit(), scale = random.Between(0.75f, 1.3f);
        const float yaw = random.Between(0.0f, 360.0f);
        const float wood = Noise(x / 230.0f, z / 230.0f, seed + 11) + 0.35f * Noise(x / 70.0f, z / 70.0f, seed + 12);
        // The chance of a tree runs from 5 % in the open to 95 % in the woods; a wood value of
        // 0.275, midway between the edges, gives 50 %. This test comes first because it is cheap
        // and spares the height and road lookups.
        const float chance = 0.05f + 0.9f * SmoothStep(0.05f, 0.5f, wood);
        if (roll >= chance) continue;
        const float h = terrain->HeightAt(x, z);
        if (h < waterLevel_ + 1.5f) continue;
        if (RoadDistance(x, z, clear) < clear || !Free(x, z, 3.0f)) continue;
        // A quarter of the trees are pines up to a height of 35, rising to 85 % from 70 upward.
        const float pineShare = 0.25f + 0.6f * SmoothStep(35.0f, 70.0f, h);
        InstanceSet::Instance tree;
        // Sunk by 0.2 m, which keeps the foot of the trunk covered where the ground slopes.
        tree.position = {x, h - 0.2f, z};
        tree.yaw = yaw;
        tree.scale = scale;
        tree.shape = kindRoll < pineShare ? InstanceSet::Shape::Pine : InstanceSet::Shape::Broadleaf;
        plants_.push_back(tree);
        ++trees;
    }
    // Bushes: mostly in a band beside the road, some at the edges of the woods.
    int bushes = 0;
    for (int attempt = 0; attempt < bushCount * 10 && bushes < bushCount; ++attempt) {
        float x, z;
        const float roll = random.Unit();
        // About 70 % of the attempts go beside the road. The others are spread evenly over the
        // ground, as they all are when there is no road.
        if (roll < 0.7f && centres_.size() > 1) {
            const std::size_t k = static_cast<std::size_t>(random.Unit() * static_cast<float>(centres_.size()));
            const float side = random.Unit() < 0.5f ? -1.0f : 1.0f;
            const float d = halfWidth_ + vergeWidth + random.Between(2.5f, 30.0f);
            const Vector3 p =
                centres_[std::min(k, centres_.size() - 1)] + across_[std::min(k, across_.size() - 1)] * (side * d);
            x = p.x;
            z = p.z;
        } else {
            x = origin.x + random.Unit() * size;
            z = origin.y + random.Unit() * size;
        }
        const float scale = random.Between(0.6f, 1.4f), yaw = random.Between(0.0f, 360.0f);
        // A spot beside the road can lie beyond the ground's square, so it is dropped before its
        // height is asked.
        if (x < origin.x || z < origin.y || x > origin.x + size || z > origin.y + size) continue;
        const float h = terrain->HeightAt(x, z);
        if (h < waterLevel_ + 1.0f) continue;
        const float clearOfRoad = halfWidth_ + vergeWidth + 1.5f;
        // The offset already starts 2.5 m past the verge of the chosen sample; this catches spots
        // that land near another part of the road, and the spread ones.
        if (RoadDistance(x, z, clearOfRoad) < clearOfRoad || !Free(x, z, 1.5f)) continue;
        InstanceSet::Instance bush;
        bush.position = {x, h - 0.1f, z};
        bush.yaw = yaw;
        bush.scale = scale;
        bush.shape = InstanceSet::Shape::Bush;
        plants_.push_back(bush);
        ++bushes;
    }
}

void RideScenery::BuildHills() {
    hillVertices_.clear();
    hillTriangles_.clear();
    hillColors_.clear();
    // A ring of hills around the ground: inside the ground's square they stay under it, beyond its edges
    // they rise from its edge height into ridges, bluer with distance.
    const Vector2 centre = terrain->centre(), origin = terrain->origin();
    const float half = terrain->size * 0.5f;
    // Ring radii as multiples of half the ground's size. The spacing widens outward, where less
    // detail can be seen.
    const float radii[] = {0.9f, 1.05f, 1.2f, 1.4f, 1.6f, 1.85f, 2.2f, 2.6f, 3.1f, 3.7f};
    constexpr int Segments = 128;
    const Color near{0.27f, 0.42f, 0.21f}, far{0.45f, 0.55f, 0.66f};
    for (float r : radii) {
        const float radius = r * half;
        for (int s = 0; s <= Segments; ++s) {
            // The last vertex of a ring uses the angle of the first, so the two coincide and the
            // ring closes without a gap.
            const float angle = 2.0f * Pi * static_cast<float>(s % Segments) / Segments;
            const float x = centre.x + radius * std::cos(angle), z = centre.y + radius * std::sin(angle);
            const float edge = terrain->HeightAt(x, z);
            // How far the point lies beyond the square, 0 inside it. Rings are round and the
            // ground is square, so this differs along one ring: with a half size of 1000, the 1.05
            // ring is 50 m outside at angle 0 but still inside at 45 degrees, where x and z are
            // only 742 from the centre.
            const float outside = std::max(
                {origin.x - x, x - (origin.x + terrain->size), origin.y - z, z - (origin.y + terrain->size), 0.0f});
            const float ridge = 0.5f + 0.5f * Noise(angle * 4.0f, r * 1.7f, seed + 21) +
                                0.3f * Noise(angle * 11.0f, r * 3.1f, seed + 22);
            // The first factor starts at 0, so the hills leave the ground's edge without a step
            // and reach full height 700 m out. At 350 m with a ridge value of 0.5 the rise is 0.5
            // * (60 + 260 * 0.5 * 0.32), about 51 m.
            const float rise = SmoothStep(0.0f, 700.0f, outside) *
                               (60.0f + 260.0f * ridge * SmoothStep(0.0f, 2500.0f, outside + 600.0f));
            // Inside the square the ring is held 4 m under the ground so that it does not show
            // through.
            const float y = outside > 0.0f ? edge + rise : edge - 4.0f;
            hillVertices_.push_back({x, y, z});
            hillColors_.push_back(Mix(near, far, SmoothStep(200.0f, 2600.0f, outside)));
        }
    }
    // Each ring has 129 vertices, the repeated one included, so this is the step from a vertex to
    // its neighbour on the next ring. Ten rings make nine bands of 128 quads.
    const auto ring = static_cast<std::uint32_t>(Segments + 1);
    for (std::uint32_t r = 0; r + 1 < std::size(radii); ++r)
        for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(Segments); ++s) {
            const std::uint32_t a = r * ring + s, b = a + 1, c = a + ring, d = c + 1;
            hillTriangles_.insert(hillTriangles_.end(), {a, c, b, b, c, d});
        }
}

}  // namespace velmora
