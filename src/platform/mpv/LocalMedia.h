#pragma once

#include <filesystem>
#include <string_view>

namespace velmora {

/// The file of a resource-relative media name ("audio/music/track1.ogg") as an absolute path that mpv
/// opens as a plain file. Empty when the name is absolute, climbs with "..", leads outside the resource
/// folder (also through a link), or names no regular file. Scenes name their sounds this way, so a scene
/// cannot make a player open anything but the built-in resources.
std::filesystem::path LocalMediaPath(std::string_view resourceName);

}  // namespace velmora
