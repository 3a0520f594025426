#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "recording/RideRecord.h"

namespace velmora {

/// The ride file formats, chosen by the file name's extension.
enum class RideFileFormat { Fit, Tcx, Gpx };

/// Writes ride files: the format from the extension (.fit, .tcx, .gpx, any case), written to a temporary name
/// in the same folder, flushed to disk and renamed over the target when complete, so a reader never sees half
/// a file.
class RideFileExport {
public:
    /// The format of `path`, or nullopt for another extension.
    static std::optional<RideFileFormat> FormatOf(const std::filesystem::path& path);
    /// Why `path` cannot take a ride file (unknown extension, missing folder, a folder by that name), or
    /// nullopt when it can. Checked before a ride starts, so that a ride is not ridden for nothing.
    static std::optional<std::string> Problem(const std::filesystem::path& path);
    /// The file's bytes in its format.
    static std::string Encode(const RideRecord& record, RideFileFormat format);
    /// Writes `record` to `path`; an error message when it could not (the target is then left as it was).
    static std::optional<std::string> Write(const RideRecord& record, const std::filesystem::path& path);
};

}  // namespace velmora
