/*
 * Ties a component's life to its Bullet shape and collision object. Creation registers it with the
 * world, whose Add calls back into Rebuild; Rebuild pulls the object out, swaps the shape and
 * inserts it again. ReleaseShape undoes this and may run repeatedly, from OnDestroy and then from
 * destructors.
 */
#include "platform/bullet/Collider.h"

#include <btBulletCollisionCommon.h>

#include "platform/bullet/PhysicsWorld.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"

namespace velmora {

Collider::Collider() = default;

Collider::~Collider() { ReleaseShape(); }

void Collider::OnCreate() {
    PhysicsWorld* world = engine().GetService<PhysicsWorld>();
    if (world) world->Add(*this);
}

void Collider::OnDestroy() { ReleaseShape(); }

bool Collider::hasShape() const { return inBulletWorld_; }

void Collider::ShapeChanged() {
    if (world_) Rebuild();
}

void Collider::ReleaseShape() {
    if (world_) world_->Remove(*this);
    // Remove has taken the object out of Bullet by now, so it can be freed, and before the shape
    // it points to.
    world_ = nullptr;
    object_.reset();
    shape_.reset();
}

void Collider::Rebuild() {
    // Bullet must not hold the object while its shape is swapped.
    if (world_) world_->Extract(*this);
    if (object_) object_->setCollisionShape(nullptr);
    shape_.reset();
    std::string problem;
    shape_ = BuildShape(problem);
    synced_ = false;
    if (!shape_) {
        // The collider stays registered and empty; new data (a setter) rebuilds it.
        Engine* running = scene().engine();
        if (running && !problem.empty())
            running->log().Warning(typeName() + " on \"" + gameObject().name() + "\": " + problem +
                                   "; it collides with nothing");
        return;
    }
    if (!object_) {
        object_ = std::make_unique<btCollisionObject>();
        object_->setUserPointer(this);
    }
    object_->setCollisionShape(shape_.get());
    if (world_) world_->Insert(*this);
}

}  // namespace velmora
