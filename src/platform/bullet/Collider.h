#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

class btCollisionObject;
class btCollisionShape;

namespace velmora {

class PhysicsWorld;

/// Base of the collider components: a collision shape that follows its object's transform in the
/// engine's PhysicsWorld service. The collider joins the world when it is created (no world service: it
/// stays out of every query) and leaves it when it is destroyed. Colliders on inactive objects, and
/// disabled colliders, stay in the world but are left out of ray casts and trigger contacts.
class Collider : public Component {
public:
    Collider();
    ~Collider() override;

    /// A trigger zone: reports the colliders that enter it (OnTriggerEnter on both objects' components).
    /// Ray casts hit triggers only when the world's SetQueriesHitTriggers says so.
    bool isTrigger = false;

    void OnCreate() override;
    void OnDestroy() override;

    /// The world this collider has joined, or null.
    PhysicsWorld* world() const { return world_; }
    /// Whether the collider currently has a shape in the world (false before creation, without a world,
    /// or when its data describes no surface).
    bool hasShape() const;

protected:
    /// Builds the shape in the object's local space, centred on ShapeOffset() and without the object's
    /// scale (applied through ShapeScaling). Returns null when the data give no surface; then
    /// `problem` says why.
    virtual std::unique_ptr<btCollisionShape> BuildShape(std::string& problem) = 0;
    /// Where the shape's origin sits in the object's local space, before the object's scale.
    virtual Vector3 ShapeOffset() const { return {}; }
    /// The Bullet local scaling for an object of world scale `worldScale`.
    virtual Vector3 ShapeScaling(Vector3 worldScale) const { return worldScale; }
    /// True when fields the shape was built from have changed since (checked at every transform sync).
    virtual bool ShapeOutdated() const { return false; }
    /// The shape's data changed: rebuilds it now when the collider is in a world, else when it joins.
    void ShapeChanged();
    /// Leaves the world and drops the shape. Derived classes whose shapes point into their own data call
    /// this in their destructor, before that data goes.
    void ReleaseShape();

private:
    friend class PhysicsWorld;
    /// Builds shape and collision object from the current data (a warning in the log when it fails and
    /// the engine is at hand).
    void Rebuild();

    PhysicsWorld* world_ = nullptr;
    std::unique_ptr<btCollisionShape> shape_;
    std::unique_ptr<btCollisionObject> object_;
    bool inBulletWorld_ = false;
    bool addedAsTrigger_ = false;
    // The world pose last handed to Bullet, so unmoved colliders cost nothing at a sync: the transform's
    // world version when it was last looked at, and the pose then.
    bool synced_ = false;
    std::uint64_t syncedVersion_ = 0;
    // Counts the changes that can change what the collider touches (pose, shape, membership of the Bullet
    // world); the trigger test compares it with the count at its last look, with the active state then.
    std::uint64_t changes_ = 0;
    std::uint64_t testedChanges_ = 0;
    bool testedActive_ = false;
    Vector3 syncedPosition_{};
    Quaternion syncedRotation_{};
    Vector3 syncedScale_{};
    Vector3 syncedOffset_{};
};

}  // namespace velmora
