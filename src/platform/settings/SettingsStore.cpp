#include "platform/settings/SettingsStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>
#include <utility>

#include "platform/settings/AtomicFile.h"
#include "platform/text/SafeJson.h"
#include "platform/text/ValidUtf8.h"

namespace velmora {

namespace {

constexpr const char* FileName = "settings.json";

std::string ErrnoText() { return std::strerror(errno); }

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path directory, std::function<void(std::string_view)> warn)
    : directory_(std::move(directory)), filePath_(directory_ / FileName), warn_(std::move(warn)) {
    Load();
}

std::filesystem::path SettingsStore::DefaultDirectory() {
    // XDG base directories must be absolute; a relative value is to be ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        return std::filesystem::path(xdg) / "velmora";
    }
    std::filesystem::path home;
    if (const char* env = std::getenv("HOME"); env != nullptr && env[0] != '\0') {
        home = env;
    } else if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        home = entry->pw_dir;
    }
    return home / ".config" / "velmora";
}

bool SettingsStore::HasKey(const std::string& key) const { return values_.contains(key); }

std::optional<std::string> SettingsStore::GetString(const std::string& key) const {
    const auto found = values_.find(key);
    if (found == values_.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

void SettingsStore::SetString(const std::string& key, std::string value) { values_[key] = std::move(value); }

void SettingsStore::DeleteKey(const std::string& key) { values_.erase(key); }

const std::filesystem::path& SettingsStore::FilePath() const { return filePath_; }

void SettingsStore::Warn(const std::string& message) const {
    const std::string line = ToValidUtf8(message);
    if (warn_) {
        warn_(line);
    } else {
        std::cerr << line << '\n';
    }
}

void SettingsStore::Load() {
    auto unreadable = [this](const std::string& why) {
        unreadable_ = true;
        Warn("settings: cannot read " + filePath_.string() + " (" + why +
             "); starting with empty settings, the file is left as it is");
    };
    struct stat info {};
    if (::stat(filePath_.c_str(), &info) != 0) {
        // No settings yet (also a link to nothing, whose target the save creates, or a folder that cannot exist).
        if (errno == ENOENT || errno == ENOTDIR) return;
        return unreadable(ErrnoText());
    }
    // Checked before opening: opening a FIFO for reading would wait for a writer.
    if (!S_ISREG(info.st_mode)) return unreadable("not a regular file");
    const int fd = ::open(filePath_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return unreadable(ErrnoText());
    // The name may have been replaced by something else between the check and the open.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return unreadable("not a regular file");
    }
    if (static_cast<std::size_t>(info.st_size) > MaxFileBytes) {
        ::close(fd);
        return unreadable("larger than " + std::to_string(MaxFileBytes) + " bytes");
    }
    std::string text;
    char buffer[65536];
    bool failed = false;
    while (text.size() <= MaxFileBytes) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string readError = failed ? ErrnoText() : std::string();
    ::close(fd);
    if (failed) return unreadable(readError);
    if (text.size() > MaxFileBytes) return unreadable("larger than " + std::to_string(MaxFileBytes) + " bytes");

    std::string problem;
    std::optional<nlohmann::json> document = ParseOutsideJson(text, problem);
    if (!document || !document->is_object()) {
        Warn("settings: " + filePath_.string() + " is damaged (not a JSON object); starting with empty settings");
        return;
    }
    values_ = std::move(*document);
}

namespace {

// The file a save replaces: the settings file itself, or the final target of the symbolic link(s) it is.
std::filesystem::path FinalTarget(const std::filesystem::path& file) {
    std::filesystem::path target = file;
    std::error_code error;
    for (int hop = 0; hop < 40 && std::filesystem::is_symlink(target, error); ++hop) {
        std::filesystem::path link = std::filesystem::read_symlink(target, error);
        if (error) break;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target;
}

}  // namespace

bool SettingsStore::Save() {
    if (unreadable_) {
        Warn("settings: not saved: " + filePath_.string() + " could not be read, so it is not replaced");
        return false;
    }
    std::string text;
    try {
        text = values_.dump(4) + "\n";
    } catch (const nlohmann::json::exception& exception) {
        // A value that is not valid UTF-8 cannot be written as JSON; keep the old file rather than mangle it.
        Warn(std::string("settings: not saved: ") + exception.what());
        return false;
    }

    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (error) {
        Warn("settings: not saved: cannot create " + directory_.string() + ": " + error.message());
        return false;
    }

    // A link is written through, so that the link stays and its target gets the new settings.
    const std::filesystem::path target = FinalTarget(filePath_);
    const std::filesystem::path folder =
        target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    const std::string name = target.filename().string();
    RemoveStaleTemporaries(folder, name);
    mode_t mode = 0644;
    if (struct stat info{}; ::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) mode = info.st_mode & 07777;

    const std::filesystem::path temporary = folder / (name + ".tmp-" + std::to_string(static_cast<long>(::getpid())));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        Warn("settings: not saved: cannot create " + temporary.string() + ": " + ErrnoText());
        return false;
    }
    // The data must be on disk before the rename makes it the settings file, or a crash could leave it empty.
    const bool written = WriteAll(fd, text) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const std::string writeError = written ? std::string() : ErrnoText();
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        Warn("settings: not saved: cannot write " + temporary.string() + ": " + (written ? ErrnoText() : writeError));
        std::filesystem::remove(temporary, error);
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        Warn("settings: not saved: cannot replace " + target.string() + ": " + ErrnoText());
        std::filesystem::remove(temporary, error);
        return false;
    }
    // Makes the rename itself durable; the file is already whole, so a failure here is not an error.
    if (const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

}  // namespace velmora
