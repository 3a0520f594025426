#include "platform/mpv/TrackTitle.h"

#include <vorbis/vorbisfile.h>

namespace velmora {

std::string TrackTitle(const std::filesystem::path& file) {
    OggVorbis_File vorbis;
    // Reads the headers only; nothing is decoded.
    if (ov_fopen(file.c_str(), &vorbis) != 0) return {};
    std::string title;
    if (vorbis_comment* comment = ov_comment(&vorbis, -1)) {
        // The tag's name is matched without regard to case, as Vorbis comments define it.
        if (const char* value = vorbis_comment_query(comment, "TITLE", 0)) title = value;
    }
    ov_clear(&vorbis);
    return title;
}

}  // namespace velmora
