#pragma once

#include <cstdint>
#include <vector>

#include "platform/math/Matrix4x4.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace velmora {

class GameObject;

/// Position, rotation and scale of a game object, relative to its parent (or the world when it has none).
/// Owned by its game object; lives exactly as long as it does.
class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;
    ~Transform();

    GameObject& gameObject() const { return owner_; }

    Vector3 localPosition() const { return localPosition_; }
    void SetLocalPosition(Vector3 value) {
        localPosition_ = value;
        Moved();
    }
    Quaternion localRotation() const { return localRotation_; }
    void SetLocalRotation(Quaternion value) {
        localRotation_ = value.Normalized();
        Moved();
    }
    Vector3 localScale() const { return localScale_; }
    void SetLocalScale(Vector3 value) {
        localScale_ = value;
        Moved();
    }
    /// Local rotation as Euler angles in degrees (z, x, y order), each in 0..360.
    Vector3 localEulerAngles() const { return localRotation_.EulerAngles(); }
    void SetLocalEulerAngles(Vector3 degrees) { SetLocalRotation(Quaternion::Euler(degrees)); }

    Vector3 position() const { return parent_ ? WorldPosition() : localPosition_; }
    void SetPosition(Vector3 world);
    Quaternion rotation() const { return parent_ ? WorldRotation() : localRotation_; }
    void SetRotation(Quaternion world);
    Vector3 eulerAngles() const { return rotation().EulerAngles(); }
    void SetEulerAngles(Vector3 degrees) { SetRotation(Quaternion::Euler(degrees)); }
    /// World scale, ignoring shear from rotated non-uniform parents.
    Vector3 lossyScale() const { return parent_ ? WorldScale() : localScale_; }

    Vector3 forward() const { return rotation() * Vector3::Forward(); }
    Vector3 right() const { return rotation() * Vector3::Right(); }
    Vector3 up() const { return rotation() * Vector3::Up(); }

    /// Rotates by Euler angles in degrees about the object's own axes (local space).
    void Rotate(Vector3 eulerDegrees) { SetLocalRotation(localRotation_ * Quaternion::Euler(eulerDegrees)); }
    /// Rotates by Euler angles in degrees about the world axes.
    void RotateInWorld(Vector3 eulerDegrees);
    /// Turns the forward axis toward a world point, with up as close to `worldUp` as it can.
    void LookAt(Vector3 worldPoint, Vector3 worldUp = Vector3::Up());
    void LookAt(const Transform& target, Vector3 worldUp = Vector3::Up()) { LookAt(target.position(), worldUp); }

    Matrix4x4 localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().Inverse(); }
    Vector3 TransformPoint(Vector3 local) const { return localToWorldMatrix().MultiplyPoint3x4(local); }
    Vector3 InverseTransformPoint(Vector3 world) const { return worldToLocalMatrix().MultiplyPoint3x4(world); }
    Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }

    Transform* parent() const { return parent_; }
    /// Re-parents; with `keepWorld` the world pose is kept, otherwise the local values are.
    void SetParent(Transform* newParent, bool keepWorld = true);
    const std::vector<Transform*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const { return children_.at(static_cast<std::size_t>(index)); }

    /// Changes whenever the world pose may have changed: a local value of this transform or of an
    /// ancestor was set, or the transform was re-parented. Equal numbers mean an unchanged world pose, so
    /// a follower (a collider) need not recompute it. The largest change number on the way to the root (one
    /// step for a root object): a change costs nothing more than a number, however many descendants.
    std::uint64_t worldVersion() const {
        std::uint64_t version = version_;
        for (const Transform* up = parent_; up; up = up->parent_)
            version = up->version_ > version ? up->version_ : version;
        return version;
    }

private:
    friend class Scene;
    // The world values through the parent; a root object's are its local ones, answered inline above.
    Vector3 WorldPosition() const;
    Quaternion WorldRotation() const;
    Vector3 WorldScale() const;
    /// Gives this transform a new change number (and so itself and its descendants a new world version).
    void Moved();

    GameObject& owner_;
    Vector3 localPosition_{};
    Quaternion localRotation_{};
    Vector3 localScale_{1.0f, 1.0f, 1.0f};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    std::uint64_t version_ = 0;
};

}  // namespace velmora
