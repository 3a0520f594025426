#pragma once

#include <array>
#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/ref_ptr>
#include <string>

#include "platform/math/Color.h"
#include "platform/math/Vector3.h"

namespace velmora {

class Model;

/// The drawing of one `Model`: its shape built in the object's swapped local frame (see osgspace), and the
/// animation of the shapes that move (the bicycle's wheels, the rider's legs), driven by the `Animator` on
/// the same object. Shapes that draw another component's data (Terrain, Mesh) rebuild when that data changes.
class ModelNode {
public:
    /// Turns of a bicycle wheel a second at animator speed 1.
    static constexpr float WheelTurnsPerSecond = 1.5f;
    /// Crank turns a second of the rider at animator speed 1.
    static constexpr float CrankTurnsPerSecond = 1.0f;

    /// Builds the drawing of `model`. `waterLevel` is the height (object-local y) below which a terrain's
    /// shore is sand.
    ModelNode(const Model& model, float waterLevel);

    /// The node to put under the object's transform.
    osg::Node* node() const { return root_.get(); }
    /// Follows the model's fields (the opacity without a rebuild), rebuilding when the shape, colour, size or
    /// the drawn data changed, and advances the animations by `deltaSeconds` of game time.
    void Update(const Model& model, float deltaSeconds);

    /// Wheel angle in turns (0..1) and crank angle in turns, as last animated.
    float wheelTurns() const { return wheelTurns_; }
    float crankTurns() const { return crankTurns_; }

private:
    void Rebuild(const Model& model);
    void ApplyOpacity(float opacity);
    void BuildBicycle();
    void BuildRider();
    void PoseRider();
    std::size_t DataSignature(const Model& model) const;

    osg::ref_ptr<osg::Group> root_;
    std::string shape_;
    Color color_;
    Vector3 size_;
    float opacity_ = 1.0f;
    float waterLevel_;
    std::size_t dataSignature_ = 0;

    // Bicycle.
    std::array<osg::ref_ptr<osg::MatrixTransform>, 2> wheels_;
    std::array<Vector3, 2> wheelCentres_{};
    float wheelTurns_ = 0.0f;
    // Rider: per leg a thigh, a shin, a foot; the two crank arms.
    std::array<osg::ref_ptr<osg::MatrixTransform>, 2> thighs_, shins_, feet_, cranks_;
    float crankTurns_ = 0.0f;
};

}  // namespace velmora
