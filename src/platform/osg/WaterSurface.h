#pragma once

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Uniform>
#include <osg/ref_ptr>

#include "platform/math/Vector3.h"

namespace velmora {

class Material;
class OsgTextureCache;

/// A water surface: a plane in its object's x-z plane shaded by a GLSL program that reflects the material's
/// "_Cube" cubemap, blends in its "_HorizonColor" toward grazing angles and ripples with a few moving waves.
class WaterSurface {
public:
    /// A surface whose cubemaps come from `textures` (which must outlive it).
    explicit WaterSurface(OsgTextureCache& textures);

    osg::Node* node() const { return geode_.get(); }
    /// Reads the material's properties (every call: the ride changes them through the day), the plane's
    /// size (x by z, local units), and where the surface and the eye are (OpenSceneGraph world space).
    void Update(const Material& material, Vector3 size, const osg::Matrixd& world, const osg::Vec3& eye,
                float timeSeconds, const osg::Vec3& sunDirection, float sunStrength);

private:
    OsgTextureCache& textures_;
    osg::ref_ptr<osg::Geode> geode_;
    osg::ref_ptr<osg::Geometry> plane_;
    Vector3 size_{0, 0, 0};
    osg::ref_ptr<osg::Uniform> horizon_, world_, eye_, time_, sun_, sunStrength_;
};

}  // namespace velmora
