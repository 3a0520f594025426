/*
 * Finds, reads and deletes the journals that rides left behind in one folder. Whether a ride is
 * still running is told by the file's flock alone: FindInterrupted lists the files whose lock is
 * free, and Discard takes that lock again before it deletes. Load takes no lock; it reads the file
 * whole and leaves the decoding to RideJournalFormat.
 */
#include "recording/RideJournalStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace velmora {

namespace {

// Whether `file` is a journal whose ride is not running: a regular file that nobody holds locked.
bool Interrupted(const std::filesystem::path& file) {
    // O_NONBLOCK keeps the open from hanging on a named pipe, and O_NOFOLLOW makes it fail on a
    // symbolic link.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat status {};
    // The lock taken as a test goes with the close below, so the answer holds for this moment
    // only; whoever acts on the file has to lock it anew.
    bool free = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

}  // namespace

std::optional<std::filesystem::path> RideJournalStore::DefaultFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative or empty value is passed over and HOME is tried next, under the same condition.
    if (state && state[0] == '/') return std::filesystem::path(state) / "velmora";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::filesystem::path(home) / ".local" / "state" / "velmora";
    return std::nullopt;
}

std::vector<std::filesystem::path> RideJournalStore::FindInterrupted() const {
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> found;
    std::error_code error;
    // A folder that is missing or cannot be read sets `error` and gives an empty list, not an
    // exception.
    for (auto it = std::filesystem::directory_iterator(folder_, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Passes over the writer's temporaries too, whose names begin with ".ride-" and end in
        // ".new".
        if (name.rfind("ride-", 0) != 0 || it->path().extension() != ".journal") continue;
        if (!Interrupted(it->path())) continue;
        std::error_code timeError;
        // On failure this gives the earliest time there is, so such a file is still listed, but
        // last.
        auto written = std::filesystem::last_write_time(it->path(), timeError);
        found.emplace_back(written, it->path());
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        // Files written at the same time are ordered by path, descending, which keeps the order
        // the same from call to call.
        return a.first != b.first ? a.first > b.first : a.second > b.second;
    });
    std::vector<std::filesystem::path> files;
    for (auto& entry : found) files.push_back(std::move(entry.second));
    return files;
}

RideJournalContents RideJournalStore::Load(const std::filesystem::path& file) {
    const std::string name = "ride journal \"" + file.string() + "\"";
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw RideJournalError(name + ": " + std::strerror(errno));
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw RideJournalError(name + ": not a regular file");
    }
    // A file of exactly the limit still passes; the message gives it as 4096 MB.
    if (static_cast<std::uintmax_t>(status.st_size) > MaxJournalBytes) {
        ::close(fd);
        throw RideJournalError(name + ": larger than " + std::to_string(MaxJournalBytes >> 20) + " MB");
    }
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t read = 0;
    // A read may deliver less than asked, so each call goes on where the last one ended, and a
    // call broken off by a signal is repeated.
    while (read < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + read, bytes.size() - read);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        read += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // The file may have ended before the size that fstat gave; the zeros never filled are cut off.
    bytes.resize(read);
    try {
        return RideJournalFormat::Decode(bytes);
    } catch (const RideJournalError& error) {
        throw RideJournalError(name + ": " + error.what());
    }
}

std::optional<std::string> RideJournalStore::Discard(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return "cannot open \"" + file.string() + "\": " + std::strerror(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return "the ride of \"" + file.string() + "\" is running in another velmora";
    }
    std::optional<std::string> problem;
    // Done with the lock still held, so that no writer can take the ride up between the test and
    // the removal.
    if (::unlink(file.c_str()) != 0) problem = "cannot remove \"" + file.string() + "\": " + std::strerror(errno);
    ::close(fd);
    return problem;
}

}  // namespace velmora
