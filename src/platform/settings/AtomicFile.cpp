#include "platform/settings/AtomicFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace velmora {

namespace {

std::string ErrnoText() { return std::strerror(errno); }

}  // namespace

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing would loop for ever: a failure too.
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void RemoveStaleTemporaries(const std::filesystem::path& folder, const std::string& name) {
    const std::string prefix = name + ".tmp-";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind(prefix, 0) != 0 || file.size() == prefix.size() || file.size() > prefix.size() + 10) continue;
        const std::string digits = file.substr(prefix.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const long long pid = std::stoll(digits);
        if (pid == static_cast<long long>(::getpid())) continue;
        const bool gone = pid <= 0 || pid > 0x7fffffffLL || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        std::error_code ignored;
        if (gone) std::filesystem::remove(entry.path(), ignored);
    }
}

bool WriteFileAtomically(const std::filesystem::path& file, std::string_view text, std::string& error) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (code) {
        error = "cannot create " + folder.string() + ": " + code.message();
        return false;
    }
    RemoveStaleTemporaries(folder, file.filename().string());
    const std::filesystem::path temporary = file.string() + ".tmp-" + std::to_string(static_cast<long>(::getpid()));
    // Not through a link someone left at the temporary name.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        error = "cannot create " + temporary.string() + ": " + ErrnoText();
        return false;
    }
    // The data must be on disk before the rename makes it the file, or a crash could leave it empty.
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    const std::string writeError = written ? std::string() : ErrnoText();
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        error = "cannot write " + temporary.string() + ": " + (written ? ErrnoText() : writeError);
        std::filesystem::remove(temporary, code);
        return false;
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        error = "cannot replace " + file.string() + ": " + ErrnoText();
        std::filesystem::remove(temporary, code);
        return false;
    }
    // Makes the rename itself durable; the file is already whole, so a failure here is not an error.
    if (const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

std::filesystem::path XdgUserFolder(const char* variable, const char* fallback) {
    // XDG base directories must be absolute; a relative value is to be ignored.
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/')
        return std::filesystem::path(value) / "velmora";
    std::filesystem::path home;
    if (const char* env = std::getenv("HOME"); env != nullptr && env[0] != '\0') {
        home = env;
    } else if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        home = entry->pw_dir;
    }
    return home / fallback / "velmora";
}

}  // namespace velmora
