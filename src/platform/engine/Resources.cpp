#include "platform/engine/Resources.h"

#include <cstdlib>

namespace velmora {

std::filesystem::path ResourceRoot() {
    if (const char* configured = std::getenv("VELMORA_RESOURCES"); configured && *configured) return configured;
#ifdef VELMORA_RESOURCE_DIR
    return VELMORA_RESOURCE_DIR;
#else
    return "resources";
#endif
}

std::filesystem::path ResourcePath(std::string_view relative) {
    std::filesystem::path path(relative);
    if (path.is_absolute()) return {};
    for (const auto& part : path)
        if (part == "..") return {};
    return ResourceRoot() / path;
}

}  // namespace velmora
