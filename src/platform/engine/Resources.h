#pragma once

#include <filesystem>
#include <string_view>

namespace velmora {

/// The built-in resources folder: $VELMORA_RESOURCES when set; else, for an installed program, PREFIX/share/velmora
/// beside its PREFIX/bin; else the folder the build was made from.
std::filesystem::path ResourceRoot();
/// A path below the resource root; refuses absolute paths and ".." so a name cannot leave the folder.
/// Returns an empty path for such a name.
std::filesystem::path ResourcePath(std::string_view relative);

}  // namespace velmora
