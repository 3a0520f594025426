#include "platform/mpv/LocalMedia.h"

#include <algorithm>
#include <system_error>

#include "platform/engine/Resources.h"

namespace velmora {

std::filesystem::path LocalMediaPath(std::string_view resourceName) {
    if (resourceName.empty()) return {};
    std::filesystem::path candidate = ResourcePath(resourceName);
    if (candidate.empty()) return {};
    std::error_code error;
    std::filesystem::path root = std::filesystem::canonical(ResourceRoot(), error);
    if (error) return {};
    std::filesystem::path file = std::filesystem::canonical(candidate, error);
    if (error || !std::filesystem::is_regular_file(file, error)) return {};
    // The resolved file must still lie below the resolved root: a link inside the folder may point elsewhere.
    auto [rootEnd, fileAt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (rootEnd != root.end()) return {};
    return file;
}

}  // namespace velmora
