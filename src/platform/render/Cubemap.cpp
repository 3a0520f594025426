#include "platform/render/Cubemap.h"

#include "platform/render/Texture.h"

namespace velmora {

std::shared_ptr<const Cubemap> LoadCubemap(std::string_view name) {
    if (name.empty() || name.back() == '/') return nullptr;
    auto cubemap = std::make_shared<Cubemap>();
    cubemap->name = std::string(name);
    for (std::size_t i = 0; i < Cubemap::FaceNames.size(); ++i) {
        // The texture loader refuses absolute paths and "..", so a name cannot leave the resources.
        auto face = LoadTexture("cubemaps/" + cubemap->name + "/" + Cubemap::FaceNames[i]);
        if (!face || face->width != face->height) return nullptr;
        if (i == 0) {
            cubemap->faceSize = face->width;
        } else if (face->width != cubemap->faceSize) {
            return nullptr;
        }
        cubemap->faces[i] = face->file;
    }
    return cubemap;
}

}  // namespace velmora
