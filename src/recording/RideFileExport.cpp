/*
 * Chooses an encoder by the file name's extension and puts the encoded ride on disk. Problem tests
 * a path without needing a ride, while Write checks the extension again itself and so does not
 * rely on Problem. Both return a message on failure and nothing on success.
 */
#include "recording/RideFileExport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "recording/FitEncoder.h"
#include "recording/GpxWriter.h"
#include "recording/TcxWriter.h"

namespace velmora {

namespace {
// "path" in double quotes (built by appending: GCC 12 warns wrongly about "\"" + string).
std::string Quoted(const std::filesystem::path& path) {
    // Round brackets matter: with braces this would be a string of two characters, the first with
    // code 1.
    std::string text(1, '"');
    text.append(path.string()).push_back('"');
    return text;
}
}  // namespace

// Case is ignored and only the last extension counts, so "a.b.GPX" is GPX; a file named just
// ".fit" has no extension and gives nothing.
std::optional<RideFileFormat> RideFileExport::FormatOf(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".fit") return RideFileFormat::Fit;
    if (extension == ".tcx") return RideFileFormat::Tcx;
    if (extension == ".gpx") return RideFileFormat::Gpx;
    return std::nullopt;
}

std::optional<std::string> RideFileExport::Problem(const std::filesystem::path& path) {
    const std::string name = Quoted(path);
    if (!FormatOf(path)) return "--export " + name + ": the name must end in .fit, .tcx or .gpx";
    // Passing an error code keeps the folder checks from throwing; a failed lookup then counts as
    // "not a folder".
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return "--export " + name + " is a folder";
    // A bare "ride.fit" has no parent path and lands in the current folder.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    if (!std::filesystem::is_directory(folder, error)) return "--export " + name + ": no folder " + Quoted(folder);
    // Creating and renaming the temporary file needs write and search rights on the folder.
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return "--export " + name + ": cannot write in " + Quoted(folder) + " (" + std::strerror(errno) + ")";
    return std::nullopt;
}

std::string RideFileExport::Encode(const RideRecord& record, RideFileFormat format) {
    switch (format) {
        case RideFileFormat::Fit:
            return FitEncoder::Encode(record);
        case RideFileFormat::Tcx:
            return TcxWriter::Write(record);
        case RideFileFormat::Gpx:
            return GpxWriter::Write(record);
    }
    // Reached only by a value that is none of the cases above.
    return {};
}

// The target is untouched until the final rename, which replaces an old file in one step.
std::optional<std::string> RideFileExport::Write(const RideRecord& record, const std::filesystem::path& path) {
    const std::string name = Quoted(path);
    auto format = FormatOf(path);
    if (!format) return "cannot write " + name + ": the name must end in .fit, .tcx or .gpx";
    const std::string bytes = Encode(record, *format);
    // The temporary file sits beside the target, so the rename stays within one file system.
    std::filesystem::path temporary = path;
    // The process id keeps two running programs off each other's temporary file.
    temporary += ".part-" + std::to_string(getpid());
    auto fail = [&](const char* what) {
        // The message is built before unlink, which may change errno.
        const std::string message = "cannot write " + name + ": " + what + " (" + std::strerror(errno) + ")";
        ::unlink(temporary.c_str());
        return message;
    };
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Nothing was created here, so there is nothing to remove.
    if (fd < 0) return "cannot write " + name + ": " + std::strerror(errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A write may take only part of the bytes, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, or the loop could spin without progress.
        if (n <= 0) {
            ::close(fd);
            return fail("writing");
        }
        written += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so the final name does not come to stand for data not yet on
    // disk.
    if (::fsync(fd) != 0) {
        ::close(fd);
        return fail("flushing");
    }
    if (::close(fd) != 0) return fail("closing");
    if (std::rename(temporary.c_str(), path.c_str()) != 0) return fail("renaming");
    return std::nullopt;
}

}  // namespace velmora
