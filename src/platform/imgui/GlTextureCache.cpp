/*
 * Loads image files into OpenGL textures on first request and returns the stored name afterwards.
 * Get reads the image and passes it to Upload, which converts the pixels, creates the texture and
 * puts back the GL state it touched. A result of 0 is stored like a real name, so failures are
 * remembered too, and the destructor deletes the textures made.
 */
#include "platform/imgui/GlTextureCache.h"

#include <GL/gl.h>

#include <cstdint>
#include <osg/Image>
#include <osgDB/ReadFile>
#include <vector>

namespace velmora {

namespace {

std::uint8_t ToByte(float value) {
    float clamped = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
    // Adding 0.5 rounds to the nearest value: 0.5 becomes 127.5 + 0.5 = 128. The clamp comes first
    // because converting an out-of-range float to a byte is undefined.
    return static_cast<std::uint8_t>(clamped * 255.0f + 0.5f);
}

unsigned int Upload(const osg::Image& image) {
    const int width = image.s();
    const int height = image.t();
    if (width <= 0 || height <= 0) return 0;
    // osg::Image keeps rows from the bottom and in whatever format the file had; the GUI wants RGBA rows from the
    // top, so texture coordinate (0, 0) is the picture's top-left corner.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // Rows are read in reverse: in an image 4 rows high, output row 0 comes from image row 3.
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            osg::Vec4 color =
                image.getColor(static_cast<unsigned int>(column), static_cast<unsigned int>(height - 1 - row));
            std::uint8_t* pixel = rgba.data() + (static_cast<std::size_t>(row) * width + column) * 4;
            pixel[0] = ToByte(color.r());
            pixel[1] = ToByte(color.g());
            pixel[2] = ToByte(color.b());
            pixel[3] = ToByte(color.a());
        }
    }
    // The binding and unpacking values are saved here and put back after the upload, so the scene
    // renderer finds the state it left.
    GLint previousTexture = 0;
    GLint previousAlignment = 4, previousRowLength = 0, previousSkipPixels = 0, previousSkipRows = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    // The scene renderer may leave its own unpacking state behind.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &previousRowLength);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &previousSkipPixels);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &previousSkipRows);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // OpenGL's default minifying filter needs mipmaps. Since just level 0 is uploaded, the texture
    // would be incomplete without this line.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The pixel buffer has no gaps between rows. A row length of 0 makes GL use the image width,
    // and leftover skips would shift the read position past the start of the buffer.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, previousRowLength);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, previousSkipPixels);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, previousSkipRows);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    return name;
}

}  // namespace

GlTextureCache::~GlTextureCache() {
    for (const auto& [file, name] : textures_) {
        GLuint texture = name;
        if (texture != 0) glDeleteTextures(1, &texture);
    }
}

unsigned int GlTextureCache::Get(const std::filesystem::path& file) {
    const std::string key = file.string();
    if (auto found = textures_.find(key); found != textures_.end()) return found->second;
    unsigned int name = 0;
    if (!key.empty()) {
        osg::ref_ptr<osg::Image> image = osgDB::readImageFile(key);
        if (image.valid()) name = Upload(*image);
    }
    // The entry is made on failure as well, and for an empty path. A file that changes on disk
    // later is not read again by this cache.
    textures_.emplace(key, name);
    return name;
}

}  // namespace velmora
