#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace velmora {

/// OpenGL copies of image files, each file read once (a file that cannot be read is not tried again).
/// Needs the OpenGL context current when used and when destroyed.
class GlTextureCache {
public:
    GlTextureCache() = default;
    ~GlTextureCache();
    GlTextureCache(const GlTextureCache&) = delete;
    GlTextureCache& operator=(const GlTextureCache&) = delete;

    /// The GL texture name for `file` (RGBA, rows from the top, linear filtering); 0 when the file cannot be read.
    unsigned int Get(const std::filesystem::path& file);
    /// Number of files read so far (successfully or not).
    std::size_t size() const { return textures_.size(); }

private:
    std::map<std::string, unsigned int> textures_;
};

}  // namespace velmora
