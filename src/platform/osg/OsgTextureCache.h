#pragma once

#include <map>
#include <osg/Texture2D>
#include <osg/TextureCubeMap>
#include <osg/ref_ptr>
#include <string>

#include "platform/render/Cubemap.h"
#include "platform/render/Texture.h"

namespace velmora {

/// GPU textures of the built-in resources, loaded once per scene view and kept by name (the view's GL
/// objects die with it). Pictures are read through osgDB (PNG plugin).
class OsgTextureCache {
public:
    /// The 2D texture of `texture`; null when the image cannot be read.
    osg::Texture2D* Get(const Texture& texture);
    /// The cube texture of `cubemap`, faces in engine axes (+x, -x, +y up, -y, +z forward, -z); null when a
    /// face cannot be read.
    osg::TextureCubeMap* Get(const Cubemap& cubemap);
    /// A 1-pixel grey cube for a material without one.
    osg::TextureCubeMap* PlainCube();

    /// How many cubemaps were read so far (each name once).
    int cubemapLoads() const { return cubemapLoads_; }

private:
    std::map<std::string, osg::ref_ptr<osg::Texture2D>> textures_;
    std::map<std::string, osg::ref_ptr<osg::TextureCubeMap>> cubemaps_;
    osg::ref_ptr<osg::TextureCubeMap> plain_;
    int cubemapLoads_ = 0;
};

}  // namespace velmora
