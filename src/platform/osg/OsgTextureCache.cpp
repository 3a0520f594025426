/*
 * Loads pictures and cube maps from disk on first request and hands out the same OpenSceneGraph
 * texture afterwards. Both lookups search a map first and store what they end up with, null
 * included, so callers must expect a null pointer. The maps keep the references; the returned raw
 * pointers own nothing.
 */
#include "platform/osg/OsgTextureCache.h"

#include <osg/Image>
#include <osgDB/ReadFile>

namespace velmora {

osg::Texture2D* OsgTextureCache::Get(const Texture& texture) {
    const std::string key = texture.file.string();
    auto found = textures_.find(key);
    if (found != textures_.end()) return found->second.get();
    osg::ref_ptr<osg::Texture2D> result;
    if (osg::ref_ptr<osg::Image> image = osgDB::readRefImageFile(key)) {
        result = new osg::Texture2D(image.get());
        result->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
        result->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
        result->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR_MIPMAP_LINEAR);
        result->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
        // Keeps a 300 x 200 picture at that size instead of letting it be rescaled to powers of
        // two.
        result->setResizeNonPowerOfTwoHint(false);
    }
    // A failed read is remembered too, so a missing picture is not read again every frame.
    textures_[key] = result;
    return result.get();
}

// The name alone is the key: other face files under a name already stored still give the first
// result.
osg::TextureCubeMap* OsgTextureCache::Get(const Cubemap& cubemap) {
    auto found = cubemaps_.find(cubemap.name);
    if (found != cubemaps_.end()) return found->second.get();
    // Counts attempts, so a cube that fails to load adds one too.
    ++cubemapLoads_;
    // `cubemap.faces` must follow this order; faces[2], for example, becomes positive y.
    constexpr osg::TextureCubeMap::Face Faces[6] = {osg::TextureCubeMap::POSITIVE_X, osg::TextureCubeMap::NEGATIVE_X,
                                                    osg::TextureCubeMap::POSITIVE_Y, osg::TextureCubeMap::NEGATIVE_Y,
                                                    osg::TextureCubeMap::POSITIVE_Z, osg::TextureCubeMap::NEGATIVE_Z};
    osg::ref_ptr<osg::TextureCubeMap> result = new osg::TextureCubeMap;
    for (int face = 0; face < 6; ++face) {
        osg::ref_ptr<osg::Image> image = osgDB::readRefImageFile(cubemap.faces[face].string());
        // One unreadable face drops the whole cube, and the null stored below prevents another
        // try.
        if (!image) {
            result = nullptr;
            break;
        }
        result->setImage(Faces[face], image.get());
    }
    if (result) {
        for (auto wrap : {osg::Texture::WRAP_S, osg::Texture::WRAP_T, osg::Texture::WRAP_R})
            result->setWrap(wrap, osg::Texture::CLAMP_TO_EDGE);
        result->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
        result->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    }
    cubemaps_[cubemap.name] = result;
    return result.get();
}

osg::TextureCubeMap* OsgTextureCache::PlainCube() {
    if (plain_) return plain_.get();
    plain_ = new osg::TextureCubeMap;
    for (int face = 0; face < 6; ++face) {
        osg::ref_ptr<osg::Image> image = new osg::Image;
        image->allocateImage(1, 1, 1, GL_RGB, GL_UNSIGNED_BYTE);
        // One RGB pixel is three bytes, each 128 of 255: a mid grey in all directions.
        image->data()[0] = image->data()[1] = image->data()[2] = 128;
        plain_->setImage(static_cast<unsigned>(face), image.get());
    }
    return plain_.get();
}

}  // namespace velmora
