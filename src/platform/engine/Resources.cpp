#include "platform/engine/Resources.h"

#include <cstdlib>
#include <system_error>

namespace velmora {

namespace {

// Installed, the program sits in PREFIX/bin and its resources in PREFIX/share/velmora: found from where the
// program itself is, so that it runs from any folder. Empty when that folder has no scenes (a build tree).
std::filesystem::path InstalledResources() {
#ifdef VELMORA_INSTALLED_RESOURCES
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const std::filesystem::path root = (program.parent_path() / VELMORA_INSTALLED_RESOURCES).lexically_normal();
    if (std::filesystem::is_directory(root / "scenes", error)) return root;
#endif
    return {};
}

}  // namespace

std::filesystem::path ResourceRoot() {
    if (const char* configured = std::getenv("VELMORA_RESOURCES"); configured && *configured) return configured;
    static const std::filesystem::path installed = InstalledResources();
    if (!installed.empty()) return installed;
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
