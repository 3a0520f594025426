#pragma once

#include <filesystem>
#include <string>

namespace velmora {

/// The title tag of a local audio file (the Vorbis comment TITLE of an Ogg Vorbis file, read with
/// libvorbisfile), for players that name a track without decoding it. Empty when the file has no title, is
/// not Ogg Vorbis, or cannot be read.
std::string TrackTitle(const std::filesystem::path& file);

}  // namespace velmora
