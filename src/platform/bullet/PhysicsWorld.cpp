#include "platform/bullet/PhysicsWorld.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "platform/bullet/BulletConversions.h"
#include "platform/bullet/Collider.h"
#include "platform/bullet/MeshCollider.h"
#include "platform/bullet/TerrainCollider.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/math/Mathf.h"

namespace velmora {

using bullet::FromBullet;
using bullet::ToBullet;

namespace {

Collider* ColliderOf(const btCollisionObject* object) {
    return object ? static_cast<Collider*>(object->getUserPointer()) : nullptr;
}

bool LayerInMask(int layer, std::uint32_t mask) {
    if (layer < 0 || layer >= Layers::Count) return false;
    return ((mask >> static_cast<unsigned>(layer)) & 1u) != 0;
}

bool Exact(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool Exact(Quaternion a, Quaternion b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// The closest hit among colliders the query accepts. Filtering happens in needsCollision, before Bullet
// looks at a shape, so rejected colliders cost only their broadphase test.
//
// Boxes are intersected here too, exactly, and kept from Bullet's own ray-versus-convex test: that test
// (sub-simplex or GJK) misses or misplaces hits and tilts the normal on large boxes such as a road slab,
// while triangle meshes and height fields get exact ray-triangle tests from Bullet.
struct FilteredClosestRay : btCollisionWorld::ClosestRayResultCallback {
    FilteredClosestRay(const btVector3& from, const btVector3& to, std::uint32_t layerMask, bool hitTriggers)
        : ClosestRayResultCallback(from, to), layerMask(layerMask), hitTriggers(hitTriggers) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const Collider* collider = ColliderOf(object);
        if (!collider || !collider->isActiveAndEnabled()) return false;
        if (collider->isTrigger && !hitTriggers) return false;
        if (!LayerInMask(collider->gameObject().layer(), layerMask)) return false;
        if (object->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE) {
            // Bullet asks through a const interface, but the callback it asks is this very (non-const)
            // object, whose closest-hit record the box test updates as Bullet's own tests would.
            const_cast<FilteredClosestRay*>(this)->IntersectBox(*object);
            return false;
        }
        return true;
    }

    // Slab test in the box's frame, in double precision; the ray runs from fraction 0 to 1. A ray that
    // starts inside the box does not hit it, as with Bullet's other shapes.
    void IntersectBox(const btCollisionObject& object) {
        const auto& box = static_cast<const btBoxShape&>(*object.getCollisionShape());
        const btTransform& pose = object.getWorldTransform();
        btVector3 half = box.getHalfExtentsWithMargin();
        btVector3 localFrom = pose.invXform(m_rayFromWorld);
        btVector3 localRay = pose.getBasis().transpose() * (m_rayToWorld - m_rayFromWorld);
        double enter = -std::numeric_limits<double>::infinity();
        double exit = std::numeric_limits<double>::infinity();
        int enterAxis = -1;
        double enterSign = 0.0;
        for (int axis = 0; axis < 3; ++axis) {
            double origin = localFrom[axis];
            double ray = localRay[axis];
            double extent = half[axis];
            if (std::fabs(ray) < 1e-12) {
                if (origin < -extent || origin > extent) return;
                continue;
            }
            double near = (-extent - origin) / ray;
            double far = (extent - origin) / ray;
            double sign = -1.0;  // entering through the face on the negative side of the axis
            if (near > far) {
                std::swap(near, far);
                sign = 1.0;
            }
            if (near > enter) {
                enter = near;
                enterAxis = axis;
                enterSign = sign;
            }
            exit = std::min(exit, far);
        }
        if (enterAxis < 0 || enter > exit || enter < 0.0 || enter > m_closestHitFraction) return;
        btVector3 localNormal(0, 0, 0);
        localNormal[enterAxis] = static_cast<btScalar>(enterSign);
        m_closestHitFraction = static_cast<btScalar>(enter);
        m_collisionObject = &object;
        m_hitNormalWorld = pose.getBasis() * localNormal;
        m_hitPointWorld.setInterpolate3(m_rayFromWorld, m_rayToWorld, m_closestHitFraction);
    }

    std::uint32_t layerMask;
    bool hitTriggers;
};

// Collects the colliders that touch or overlap one trigger collider.
struct OverlapCollector : btCollisionWorld::ContactResultCallback {
    explicit OverlapCollector(const btCollisionObject* self) : self(self) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const Collider* other = ColliderOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return other && other->isActiveAndEnabled();
    }

    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int, int,
                             const btCollisionObjectWrapper* wrap1, int, int) override {
        // Bullet reports near misses within its contact threshold too; only touching counts.
        if (point.getDistance() > 0) return 0;
        const btCollisionObject* a = wrap0->getCollisionObject();
        const btCollisionObject* b = wrap1->getCollisionObject();
        Collider* other = ColliderOf(a == self ? b : a);
        if (other && std::find(found.begin(), found.end(), other) == found.end()) found.push_back(other);
        return 0;
    }

    const btCollisionObject* self;
    std::vector<Collider*> found;
};

// Bullet's default pools hold 4,096 contact manifolds and 4,096 collision algorithms (about 4 MB, written
// through at start-up). The world only ever tests a few pairs at once (a trigger zone against what touches
// it); beyond the pools Bullet takes memory from the heap, so small pools change nothing but the start.
btDefaultCollisionConstructionInfo SmallPools() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 64;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 64;
    return info;
}

// Bullet's broadphase looks for new pairs each time a box moves, for the pair cache that a dynamics world
// reads. Nothing here reads it: triggers ask Bullet about their own pairs (FindOverlaps), and ray tests walk
// the tree. Deferring the search (to a pair update that never comes) leaves the tree and every query as
// they were.
std::unique_ptr<btDbvtBroadphase> QuietBroadphase() {
    auto broadphase = std::make_unique<btDbvtBroadphase>();
    broadphase->m_deferedcollide = true;
    return broadphase;
}

}  // namespace

PhysicsWorld::PhysicsWorld()
    : configuration_(std::make_unique<btDefaultCollisionConfiguration>(SmallPools())),
      dispatcher_(std::make_unique<btCollisionDispatcher>(configuration_.get())),
      broadphase_(QuietBroadphase()),
      world_(std::make_unique<btCollisionWorld>(dispatcher_.get(), broadphase_.get(), configuration_.get())) {}

PhysicsWorld::~PhysicsWorld() {
    // Colliders normally leave with their scene before the engine drops its services; any still here
    // must not call back into a world that is gone.
    for (Collider* collider : std::vector<Collider*>(colliders_)) Remove(*collider);
}

void PhysicsWorld::Add(Collider& collider) {
    if (collider.world_ == this) return;
    if (collider.world_) collider.world_->Remove(collider);
    collider.world_ = this;
    colliders_.push_back(&collider);
    collider.Rebuild();
}

void PhysicsWorld::Remove(Collider& collider) {
    if (collider.world_ != this) return;
    Extract(collider);
    std::erase(colliders_, &collider);
    std::erase_if(overlaps_, [&](const auto& pair) { return pair.first == &collider || pair.second == &collider; });
    collider.world_ = nullptr;
}

void PhysicsWorld::Insert(Collider& collider) {
    if (collider.inBulletWorld_ || !collider.object_) return;
    ++collider.changes_;
    collider.addedAsTrigger_ = collider.isTrigger;
    collider.object_->setCollisionFlags(collider.isTrigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE
                                                           : btCollisionObject::CF_STATIC_OBJECT);
    collider.synced_ = false;
    Sync(collider);
    // Broadphase pairs only between a trigger and anything else: two plain colliders (terrain and road)
    // never form a pair, however much they overlap.
    int group = collider.isTrigger ? btBroadphaseProxy::SensorTrigger : btBroadphaseProxy::StaticFilter;
    int mask = collider.isTrigger ? btBroadphaseProxy::AllFilter
                                  : (btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    world_->addCollisionObject(collider.object_.get(), group, mask);
    collider.inBulletWorld_ = true;
}

void PhysicsWorld::Extract(Collider& collider) {
    if (!collider.inBulletWorld_) return;
    ++collider.changes_;
    world_->removeCollisionObject(collider.object_.get());
    collider.inBulletWorld_ = false;
}

void PhysicsWorld::Sync(Collider& collider) {
    if (collider.ShapeOutdated()) {
        collider.Rebuild();
        return;
    }
    if (!collider.object_) return;
    if (collider.inBulletWorld_ && collider.addedAsTrigger_ != collider.isTrigger) {
        // The trigger flag decides the broadphase filter, so the object goes in again.
        Extract(collider);
        Insert(collider);
        return;
    }
    const Transform& transform = collider.transform();
    Vector3 offset = collider.ShapeOffset();
    // Nothing on the way to the root has been touched since the last look: the pose is the one in Bullet.
    if (collider.synced_ && transform.worldVersion() == collider.syncedVersion_ &&
        Exact(offset, collider.syncedOffset_))
        return;
    collider.syncedVersion_ = transform.worldVersion();
    Vector3 position = transform.position();
    Quaternion rotation = transform.rotation();
    Vector3 scale = transform.lossyScale();
    if (collider.synced_ && Exact(position, collider.syncedPosition_) && Exact(rotation, collider.syncedRotation_) &&
        Exact(scale, collider.syncedScale_) && Exact(offset, collider.syncedOffset_))
        return;
    ++collider.changes_;
    if (!collider.synced_ || !Exact(scale, collider.syncedScale_))
        collider.shape_->setLocalScaling(ToBullet(collider.ShapeScaling(scale)));
    Vector3 origin = position + rotation * Vector3::Scale(offset, scale);
    collider.object_->setWorldTransform(btTransform(ToBullet(rotation), ToBullet(origin)));
    if (collider.inBulletWorld_) world_->updateSingleAabb(collider.object_.get());
    collider.synced_ = true;
    collider.syncedPosition_ = position;
    collider.syncedRotation_ = rotation;
    collider.syncedScale_ = scale;
    collider.syncedOffset_ = offset;
}

void PhysicsWorld::SyncTransforms() {
    // By index: a rebuild during a sync never adds or removes colliders, but the list is not copied either.
    for (std::size_t i = 0; i < colliders_.size(); ++i) Sync(*colliders_[i]);
}

namespace {

// What Bullet's own ray test does for a triangle mesh, with the triangles handed over by the caller: the
// hit normal turned into world space and offered to the result callback, which keeps the closest. It also
// notices a triangle hit at exactly the distance of the closest hit so far (two triangles meeting at an
// edge under the ray, or another collider at the same point), where the order of the tests decides which
// is reported.
struct MeshRayBridge : btTriangleRaycastCallback {
    MeshRayBridge(const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& result,
                  const btCollisionObject& object, btScalar best, btScalar& tieAt)
        : btTriangleRaycastCallback(from, to, result.m_flags),
          result(result),
          object(object),
          best(best),
          tieAt(tieAt) {
        m_hitFraction = Mathf::NextAfter(best, btScalar(2));
    }

    btScalar reportHit(const btVector3& hitNormalLocal, btScalar hitFraction, int partId, int triangleIndex) override {
        if (hitFraction < best) {
            btCollisionWorld::LocalShapeInfo shapeInfo;
            shapeInfo.m_shapePart = partId;
            shapeInfo.m_triangleIndex = triangleIndex;
            btVector3 hitNormalWorld = object.getWorldTransform().getBasis() * hitNormalLocal;
            btCollisionWorld::LocalRayResult rayResult(&object, &shapeInfo, hitNormalWorld, hitFraction);
            best = result.addSingleResult(rayResult, true);
        } else {
            tieAt = hitFraction;
        }
        // Equal distances are still offered, so that a tie is seen.
        return Mathf::NextAfter(best, btScalar(2));
    }

    btCollisionWorld::RayResultCallback& result;
    const btCollisionObject& object;
    btScalar best;
    btScalar& tieAt;
};

// The closest-hit record of a ray callback, to put back when a collider's answer must not stand.
struct ClosestHitRecord {
    explicit ClosestHitRecord(const btCollisionWorld::ClosestRayResultCallback& c)
        : fraction(c.m_closestHitFraction),
          object(c.m_collisionObject),
          normal(c.m_hitNormalWorld),
          point(c.m_hitPointWorld) {}
    void RestoreInto(btCollisionWorld::ClosestRayResultCallback& c) const {
        c.m_closestHitFraction = fraction;
        c.m_collisionObject = object;
        c.m_hitNormalWorld = normal;
        c.m_hitPointWorld = point;
    }
    btScalar fraction;
    const btCollisionObject* object;
    btVector3 normal, point;
};

}  // namespace

bool PhysicsWorld::HeightFieldBelow(const TerrainCollider& terrain, float x, float z, float height) {
    // Only a grid lying level and unscaled in the world, where a sample's height is the object's height plus
    // the sample (Bullet's centring on the bounds rounds it, far less than the margin the caller leaves).
    if (!terrain.synced_ || !Exact(terrain.syncedRotation_, Quaternion::Identity()) ||
        !Exact(terrain.syncedScale_, Vector3::One()))
        return false;
    const Vector3 origin = terrain.syncedPosition_;
    const Vector2 cell = terrain.cellSize();
    const float gx = (x - origin.x) / cell.x;
    const float gz = (z - origin.z) / cell.y;
    if (!std::isfinite(gx) || !std::isfinite(gz)) return false;
    // A vertical ray meets the one quad it falls in. Near a quad's edge (within a thousandth of a cell) the
    // quad beside it is taken too, so that rounding in Bullet's choice of the quad cannot matter.
    constexpr float Edge = 1e-3f;
    const int columns = terrain.columns(), rows = terrain.rows();
    const std::vector<float>& samples = terrain.heights();
    if (!(gx >= -Edge && gz >= -Edge && gx <= static_cast<float>(columns - 1) + Edge &&
          gz <= static_cast<float>(rows - 1) + Edge) ||
        samples.size() != static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows))
        return false;
    // g lies in -Edge .. count - 1 + Edge here, so truncation is the floor wherever the clamp leaves it.
    const auto span = [](float g, int count, int& low, int& high) {
        low = std::clamp(static_cast<int>(g - Edge), 0, count - 1);
        high = std::clamp(static_cast<int>(g + Edge) + 1, 0, count - 1);
    };
    int x0, x1, z0, z1;
    span(gx, columns, x0, x1);
    span(gz, rows, z0, z1);
    float highest = -std::numeric_limits<float>::infinity();
    for (int row = z0; row <= z1; ++row) {
        const float* line = samples.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns);
        for (int column = x0; column <= x1; ++column) highest = std::max(highest, line[column]);
    }
    return origin.y + highest < height;
}

struct PhysicsWorld::RayQuery {
    btCollisionWorld::ClosestRayResultCallback& callback;
};

// A ray straight down (the ground under something) asks each collider directly instead of walking the
// broadphase, and a triangle mesh that lies unturned and unscaled in the world offers only the triangles of
// the ray's column (TriangleColumns) to Bullet's own ray-triangle test, in place of its tree walk. The same
// arithmetic decides every hit. Only the order differs, which matters when two hits lie at exactly the same
// distance: then the answer is left to the general path (false), so that it is the one that path gives.
bool PhysicsWorld::VerticalRayTest(const btVector3& from, const btVector3& to, RayQuery& query) {
    btCollisionWorld::ClosestRayResultCallback& callback = query.callback;
    const btTransform rayFrom(btMatrix3x3::getIdentity(), from);
    const btTransform rayTo(btMatrix3x3::getIdentity(), to);
    // The broadphase's own test of the ray against each collider's box in its tree, with its arithmetic: a
    // ray along the very edge of a box is let through or turned away as the general path does it.
    btVector3 rayDirection = to - from;
    rayDirection.normalize();
    btVector3 inverse;
    unsigned int signs[3];
    for (int axis = 0; axis < 3; ++axis) {
        inverse[axis] =
            rayDirection[axis] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / rayDirection[axis];
        signs[axis] = inverse[axis] < 0.0;
    }
    const btScalar lambdaMax = rayDirection.dot(to - from);
    btScalar tieAt = -1;
    // Height fields last: the land lies under the road, and once the road is hit the land's samples around
    // the ray show whether it can come closer. The closest hit does not depend on the order, since equal
    // distances go to the general path.
    const auto isHeightField = [](const Collider& collider) {
        return collider.object_ && collider.object_->getCollisionShape()->getShapeType() == TERRAIN_SHAPE_PROXYTYPE;
    };
    for (std::size_t visit = 0; visit < 2 * colliders_.size(); ++visit) {
        const bool heightFields = visit >= colliders_.size();
        Collider& collider = *colliders_[heightFields ? visit - colliders_.size() : visit];
        if (!collider.inBulletWorld_ || !collider.object_ || isHeightField(collider) != heightFields) continue;
        btCollisionObject& object = *collider.object_;
        btBroadphaseProxy* proxy = object.getBroadphaseHandle();
        if (!proxy) continue;
        const btDbvtNode* leaf = static_cast<const btDbvtProxy*>(proxy)->leaf;
        if (!leaf) continue;
        btVector3 bounds[2] = {leaf->volume.Mins(), leaf->volume.Maxs()};
        btScalar enter = 1.0f;
        if (!btRayAabb2(from, inverse, signs, bounds, enter, 0.0f, lambdaMax)) continue;
        // A collider wholly beyond the closest hit so far (the land under the road) cannot come closer; the
        // margin of a millimetre keeps an equal distance (a tie) from being skipped.
        if (callback.hasHit()) {
            const btScalar hitHeight = callback.m_hitPointWorld.y();
            if (to.y() < from.y() ? bounds[1].y() < hitHeight - btScalar(1e-3)
                                  : bounds[0].y() > hitHeight + btScalar(1e-3))
                continue;
            if (heightFields && to.y() < from.y() &&
                HeightFieldBelow(static_cast<const TerrainCollider&>(collider), from.x(), from.z(),
                                 hitHeight - btScalar(1e-2)))
                continue;
        }
        // Each collider is asked with equal distances let through; its answer stands only when it is
        // strictly closer than the hits before it, and an equal one is remembered as a tie.
        const ClosestHitRecord before(callback);
        callback.m_closestHitFraction = Mathf::NextAfter(before.fraction, btScalar(2));
        const btCollisionShape* shape = object.getCollisionShape();
        const auto* mesh = shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE
                               ? static_cast<const MeshCollider*>(&collider)
                               : nullptr;
        if (!callback.needsCollision(proxy)) {
            // Filtered out, or a box, which the filter intersects itself.
        } else if (mesh && !mesh->columns().empty() && shape->getLocalScaling() == btVector3(1, 1, 1)) {
            const btTransform& pose = object.getWorldTransform();
            const btTransform worldToObject = pose.inverse();
            const btVector3 fromLocal = worldToObject * from;
            const btVector3 toLocal = worldToObject * to;
            if (fromLocal.x() == toLocal.x() && fromLocal.z() == toLocal.z()) {
                MeshRayBridge bridge(fromLocal, toLocal, callback, object, before.fraction, tieAt);
                const auto& vertices = mesh->builtVertices();
                const auto& triangles = mesh->builtTriangles();
                const TriangleColumns& columns = mesh->columns();
                columns.ForEach(fromLocal.x(), fromLocal.z(), [&](int t) {
                    if (!columns.MayContain(t, fromLocal.x(), fromLocal.z())) return;
                    btVector3 corners[3];
                    for (int k = 0; k < 3; ++k) {
                        const Vector3& v = vertices[static_cast<std::size_t>(triangles[3 * std::size_t(t) + k])];
                        corners[k] = btVector3(v.x, v.y, v.z);
                    }
                    bridge.processTriangle(corners, 0, t);
                });
            } else {
                btCollisionWorld::rayTestSingle(rayFrom, rayTo, &object, shape, pose, callback);
            }
        } else {
            btCollisionWorld::rayTestSingle(rayFrom, rayTo, &object, shape, object.getWorldTransform(), callback);
        }
        const btScalar got = callback.m_closestHitFraction;
        if (got < before.fraction) continue;
        if (got == before.fraction) tieAt = got;
        before.RestoreInto(callback);
    }
    return !(callback.hasHit() && tieAt == callback.m_closestHitFraction);
}

std::optional<RaycastHit> PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxDistance,
                                                std::uint32_t layerMask) {
    Vector3 unit = direction.Normalized();
    bool finiteOrigin = std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z);
    if (unit == Vector3::Zero() || !(maxDistance > 0.0f) || !finiteOrigin) return std::nullopt;
    SyncTransforms();
    if (world_->getNumCollisionObjects() == 0) return std::nullopt;

    // Nothing lies beyond the far corner of the colliders' bounds, so a long ray is cut there: Bullet's
    // single-precision ray fraction then keeps its resolution near the origin.
    btVector3 boundsMin, boundsMax;
    broadphase_->getBroadphaseAabb(boundsMin, boundsMax);
    btVector3 from = ToBullet(origin);
    btVector3 farCorner((unit.x >= 0 ? boundsMax : boundsMin).x(), (unit.y >= 0 ? boundsMax : boundsMin).y(),
                        (unit.z >= 0 ? boundsMax : boundsMin).z());
    float reach = (farCorner - from).length() + 1.0f;
    float length = std::min({maxDistance, MaxRayLength, reach});
    btVector3 to = from + ToBullet(unit) * length;

    FilteredClosestRay column(from, to, layerMask, queriesHitTriggers_);
    RayQuery query{column};
    std::optional<FilteredClosestRay> general;
    if (!(columnRays_ && from.x() == to.x() && from.z() == to.z() && VerticalRayTest(from, to, query))) {
        general.emplace(from, to, layerMask, queriesHitTriggers_);
        world_->rayTest(from, to, *general);
    }
    const FilteredClosestRay& callback = general ? *general : column;
    if (!callback.hasHit()) return std::nullopt;

    RaycastHit hit;
    hit.point = FromBullet(callback.m_hitPointWorld);
    hit.normal = FromBullet(callback.m_hitNormalWorld).Normalized();
    hit.distance = callback.m_closestHitFraction * length;
    hit.collider = ColliderOf(callback.m_collisionObject);
    return hit;
}

bool PhysicsWorld::Touching(Collider& trigger, Collider& other) {
    const btBroadphaseProxy* a = trigger.object_->getBroadphaseHandle();
    const btBroadphaseProxy* b = other.object_->getBroadphaseHandle();
    if (a && b && !TestAabbAgainstAabb2(a->m_aabbMin, a->m_aabbMax, b->m_aabbMin, b->m_aabbMax)) return false;
    OverlapCollector collector(trigger.object_.get());
    world_->contactPairTest(trigger.object_.get(), other.object_.get(), collector);
    return !collector.found.empty();
}

void PhysicsWorld::FindOverlaps() {
    found_.clear();
    auto add = [this](Collider* trigger, Collider* other) {
        auto pair = std::minmax(trigger, other);
        std::pair<Collider*, Collider*> key{pair.first, pair.second};
        if (std::find(found_.begin(), found_.end(), key) == found_.end()) found_.push_back(key);
    };
    auto changed = [](const Collider& collider) {
        return collider.changes_ != collider.testedChanges_ || !collider.testedActive_;
    };
    for (Collider* trigger : colliders_) {
        if (!trigger->isTrigger || !trigger->inBulletWorld_ || !trigger->isActiveAndEnabled()) continue;
        if (changed(*trigger)) {
            // The zone itself moved or changed: everything around it is asked again.
            OverlapCollector collector(trigger->object_.get());
            world_->contactTest(trigger->object_.get(), collector);
            for (Collider* other : collector.found) {
                // Colliders of one object do not trigger each other.
                if (other == trigger || &other->gameObject() == &trigger->gameObject()) continue;
                add(trigger, other);
            }
            continue;
        }
        // An unchanged zone: only the colliders that changed are tested again (the bike, not the ground).
        for (Collider* other : colliders_) {
            if (other == trigger || &other->gameObject() == &trigger->gameObject()) continue;
            if (!other->inBulletWorld_ || !other->isActiveAndEnabled()) continue;
            if (!changed(*other)) {
                auto pair = std::minmax(trigger, other);
                if (std::find(overlaps_.begin(), overlaps_.end(),
                              std::pair<Collider*, Collider*>{pair.first, pair.second}) != overlaps_.end())
                    add(trigger, other);
                continue;
            }
            if (Touching(*trigger, *other)) add(trigger, other);
        }
    }
    for (Collider* collider : colliders_) {
        collider->testedChanges_ = collider->changes_;
        collider->testedActive_ = collider->inBulletWorld_ && collider->isActiveAndEnabled();
    }
}

void PhysicsWorld::AfterFixedStep(Engine& engine) {
    SyncTransforms();
    FindOverlaps();
    entered_.clear();
    for (const auto& pair : found_)
        if (std::find(overlaps_.begin(), overlaps_.end(), pair) == overlaps_.end()) entered_.push_back(pair);
    std::swap(overlaps_, found_);
    if (entered_.empty()) return;

    // Delivered once Bullet is done. Objects are only destroyed at the end of the frame, so the colliders
    // of these pairs live through the delivery whatever the handlers do.
    auto deliver = [&engine](GameObject& receiver, Collider& other) {
        std::vector<Component*> components;
        for (const auto& component : receiver.components()) components.push_back(component.get());
        for (Component* component : components) {
            try {
                component->OnTriggerEnter(other);
            } catch (const std::exception& error) {
                engine.log().Error(component->typeName() + " on \"" + receiver.name() +
                                   "\", trigger enter: " + error.what());
            }
        }
    };
    // A copy: a handler may end up in another fixed step's bookkeeping only through the next step.
    const std::vector<std::pair<Collider*, Collider*>> entered = entered_;
    for (const auto& [a, b] : entered) {
        deliver(a->gameObject(), *b);
        deliver(b->gameObject(), *a);
    }
}

}  // namespace velmora
