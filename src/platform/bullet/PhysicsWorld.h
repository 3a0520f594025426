#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/bullet/RaycastHit.h"
#include "platform/engine/EngineService.h"
#include "platform/engine/GameObject.h"
#include "platform/math/Vector3.h"

class btCollisionWorld;
class btVector3;
class btCollisionDispatcher;
class btDbvtBroadphase;
class btDefaultCollisionConfiguration;

namespace velmora {

class Collider;
class TerrainCollider;

/// The physics service: a collision-only Bullet world (no dynamics) holding every collider of the running
/// scene. It answers ray casts and, after every fixed step, finds the colliders that have newly entered a
/// trigger zone and tells both objects' components (OnTriggerEnter), once the step is over and never from
/// inside Bullet. Add it to the engine with `engine.AddService(std::make_unique<PhysicsWorld>())`.
class PhysicsWorld : public EngineService {
public:
    /// Every layer except Layers::IgnoreRaycast.
    static constexpr std::uint32_t DefaultRaycastLayers = ~(1u << Layers::IgnoreRaycast);
    /// Bullet needs an end point: an unlimited ray stops this far away (world units), and never reaches
    /// further than the bounds of the colliders present.
    static constexpr float MaxRayLength = 1.0e6f;

    PhysicsWorld();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    /// The closest collider surface along the ray from `origin` in `direction` (normalised here; a zero
    /// direction finds nothing) within `maxDistance` world units, among colliders whose object's layer bit
    /// is set in `layerMask`. Colliders are brought to their objects' current transforms first. One Bullet
    /// ray test a call.
    std::optional<RaycastHit> Raycast(Vector3 origin, Vector3 direction,
                                      float maxDistance = std::numeric_limits<float>::infinity(),
                                      std::uint32_t layerMask = DefaultRaycastLayers);

    /// Whether ray casts hit trigger colliders, for every query of this world. Default true, as engines
    /// commonly have it; a scene whose triggers sit over the road sets it to false.
    void SetQueriesHitTriggers(bool hit) { queriesHitTriggers_ = hit; }
    /// Rays straight up or down ask the colliders directly and meshes by column (on by default); off, they
    /// take Bullet's broadphase and tree walk like any other ray. Both give the same hits.
    void SetColumnRays(bool on) { columnRays_ = on; }
    bool queriesHitTriggers() const { return queriesHitTriggers_; }

    /// Moves the Bullet objects of the colliders whose objects moved, turned or were scaled since the last
    /// sync (done before every ray cast and after every fixed step; call it after moving things by hand
    /// only if you query Bullet directly).
    void SyncTransforms();
    /// Colliders registered with this world.
    int colliderCount() const { return static_cast<int>(colliders_.size()); }
    /// Trigger pairs overlapping as of the last fixed step.
    int overlapCount() const { return static_cast<int>(overlaps_.size()); }

    /// Fixed-step hook: sync, find trigger overlaps, deliver the entries.
    void AfterFixedStep(Engine& engine) override;

    // Called by Collider.
    void Add(Collider& collider);
    void Remove(Collider& collider);
    /// Puts the collider's Bullet object into (or back into) the Bullet world after its shape was built.
    void Insert(Collider& collider);
    /// Takes the collider's Bullet object out of the Bullet world (before its shape is rebuilt).
    void Extract(Collider& collider);

private:
    struct RayQuery;
    void Sync(Collider& collider);
    /// The closest hit of a ray from `from` straight down or up to `to`, into the query's callback; false
    /// when two hits tie for closest and the general ray test must decide.
    bool VerticalRayTest(const btVector3& from, const btVector3& to, RayQuery& query);
    /// Whether every sample of a level, unscaled height field around the vertical line through (x, z) lies
    /// below `height` (world units); false when that cannot be told.
    static bool HeightFieldBelow(const TerrainCollider& terrain, float x, float z, float height);
    /// Collider pairs (ordered by address) overlapping now, in detection order, into `found_`. Only pairs
    /// with a collider that changed since the last step (moved, rebuilt, (de)activated) are tested again;
    /// the others keep their answer of the last step.
    void FindOverlaps();
    /// Whether the pair touches now (Bullet's contact test of the two, after their bounds overlap).
    bool Touching(Collider& trigger, Collider& other);

    std::unique_ptr<btDefaultCollisionConfiguration> configuration_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btDbvtBroadphase> broadphase_;
    std::unique_ptr<btCollisionWorld> world_;
    std::vector<Collider*> colliders_;
    /// Pairs overlapping as of the last fixed step, and the working lists of a step (kept to reuse their
    /// storage: a step allocates nothing once they have grown).
    std::vector<std::pair<Collider*, Collider*>> overlaps_;
    std::vector<std::pair<Collider*, Collider*>> found_;
    std::vector<std::pair<Collider*, Collider*>> entered_;
    bool queriesHitTriggers_ = true;
    bool columnRays_ = true;
};

}  // namespace velmora
