/*
 * Transforms form a tree of plain pointers that own nothing. World values are not stored but
 * computed at each call through the parents up to the root, and the world setters convert to local
 * values through the parent. Changes take a number from one shared counter, by which others can
 * notice them.
 */
#include "platform/engine/Transform.h"

#include <algorithm>

#include "platform/engine/GameObject.h"

namespace velmora {

namespace {
// One counter for every transform, growing with every change: the largest number on a transform's way to the
// root grows whenever anything on that way changes.
std::uint64_t nextWorldVersion = 0;
}  // namespace

void Transform::Moved() { version_ = ++nextWorldVersion; }

Transform::~Transform() {
    // Children outlive a destroyed parent only as roots; the scene destroys whole subtrees together.
    for (Transform* child : children_) {
        // The local values stay as they are, now relative to the world, so the child's world pose
        // can jump.
        child->parent_ = nullptr;
        child->Moved();
        child->gameObject().RefreshActiveInHierarchy();
    }
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

// position() calls this only when there is a parent, which is used here unchecked; WorldRotation
// and WorldScale rely on the same.
Vector3 Transform::WorldPosition() const { return parent_->localToWorldMatrix().MultiplyPoint3x4(localPosition_); }

void Transform::SetPosition(Vector3 world) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(world) : world);
}

Quaternion Transform::WorldRotation() const { return (parent_->rotation() * localRotation_).Normalized(); }

// Solves parent * local = world for local, hence the inverse on the left.
void Transform::SetRotation(Quaternion world) {
    if (!parent_)
        SetLocalRotation(world);
    else
        SetLocalRotation(Quaternion::Inverse(parent_->rotation()) * world);
}

Vector3 Transform::WorldScale() const { return Vector3::Scale(parent_->lossyScale(), localScale_); }

void Transform::RotateInWorld(Vector3 eulerDegrees) { SetRotation(Quaternion::Euler(eulerDegrees) * rotation()); }

void Transform::LookAt(Vector3 worldPoint, Vector3 worldUp) {
    Vector3 direction = worldPoint - position();
    // A zero direction gives no forward axis, so the rotation stays.
    if (direction.SqrMagnitude() == 0.0f) return;
    SetRotation(Quaternion::LookRotation(direction, worldUp));
}

Matrix4x4 Transform::localToWorldMatrix() const {
    Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
    if (!parent_) return local;
    return parent_->localToWorldMatrix() * local;
}

void Transform::SetParent(Transform* newParent, bool keepWorld) {
    if (newParent == parent_) return;
    for (Transform* ancestor = newParent; ancestor; ancestor = ancestor->parent_)
        if (ancestor == this) return;  // would make a cycle
    // Read before the parent changes, since both depend on it; the scale is not kept, so
    // lossyScale may differ afterwards.
    Vector3 worldPosition = position();
    Quaternion worldRotation = rotation();
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    parent_ = newParent;
    if (parent_) parent_->children_.push_back(this);
    if (keepWorld) {
        SetPosition(worldPosition);
        SetRotation(worldRotation);
    }
    // Needed when `keepWorld` is false, as no setter has then marked the change.
    Moved();
    owner_.RefreshActiveInHierarchy();
}

}  // namespace velmora
