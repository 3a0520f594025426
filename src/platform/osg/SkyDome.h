#pragma once

#include <osg/MatrixTransform>
#include <osg/Uniform>
#include <osg/ref_ptr>

#include "platform/math/Color.h"
#include "platform/math/Vector3.h"

namespace velmora {

/// The sky behind everything: a dome around the eye shaded from the horizon colour to the zenith colour,
/// with a sun disc and its glow toward the sun. Drawn at the far plane after the opaque scene, only where
/// nothing else was drawn, without writing depth.
class SkyDome {
public:
    SkyDome();

    osg::Node* node() const { return transform_.get(); }
    /// Colours and sun direction (engine space, unit) for this frame; `eye` centres the dome (OSG space).
    void Update(const Color& horizon, const Color& zenith, Vector3 sunDirection, const osg::Vec3& eye);

private:
    osg::ref_ptr<osg::MatrixTransform> transform_;
    osg::ref_ptr<osg::Uniform> horizon_, zenith_, sun_;
};

}  // namespace velmora
