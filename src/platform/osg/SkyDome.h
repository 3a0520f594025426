#pragma once

#include <osg/MatrixTransform>
#include <osg/Uniform>
#include <osg/ref_ptr>

#include "platform/math/Color.h"
#include "platform/math/Vector3.h"

namespace velmora {

/// The sky behind everything: a dome around the eye shaded from the horizon colour to the zenith colour,
/// with a sun disc and its glow toward the sun, a warm glow toward a low sun, drifting clouds, and at night
/// (the `nightLight` uniform of the scene view) stars and a moon. Drawn at the far plane before everything else,
/// without testing or writing depth, so the whole scene is drawn over it.
class SkyDome {
public:
    SkyDome();

    osg::Node* node() const { return transform_.get(); }
    /// Colours and sun direction (engine space, unit) for this frame; `eye` centres the dome (OSG space);
    /// the clouds drift with `timeSeconds` of game time.
    void Update(const Color& horizon, const Color& zenith, Vector3 sunDirection, const osg::Vec3& eye,
                float timeSeconds = 0.0f);

private:
    osg::ref_ptr<osg::MatrixTransform> transform_;
    osg::ref_ptr<osg::Uniform> horizon_, zenith_, sun_, cloudTime_;
};

}  // namespace velmora
