#include "platform/settings/SettingsStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>
#include <utility>

namespace velmora {

namespace {

constexpr const char* FileName = "settings.json";

std::string ErrnoText() { return std::strerror(errno); }

// Writes every byte, retrying short writes and interruptions.
bool WriteAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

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
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

void SettingsStore::SetString(const std::string& key, std::string value) { values_[key] = std::move(value); }

void SettingsStore::DeleteKey(const std::string& key) { values_.erase(key); }

const std::filesystem::path& SettingsStore::FilePath() const { return filePath_; }

void SettingsStore::Warn(const std::string& message) const {
    if (warn_) {
        warn_(message);
    } else {
        std::cerr << message << '\n';
    }
}

void SettingsStore::Load() {
    std::error_code error;
    const auto status = std::filesystem::status(filePath_, error);
    if (status.type() == std::filesystem::file_type::not_found) return;
    std::ifstream in(filePath_, std::ios::binary);
    if (error || !std::filesystem::is_regular_file(status) || !in) {
        Warn("settings: cannot read " + filePath_.string() + "; starting with empty settings");
        return;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        Warn("settings: cannot read " + filePath_.string() + "; starting with empty settings");
        return;
    }
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded() || !document.is_object()) {
        Warn("settings: " + filePath_.string() + " is damaged (not a JSON object); starting with empty settings");
        return;
    }
    for (const auto& [key, value] : document.items()) {
        if (value.is_string()) {
            values_[key] = value.get<std::string>();
        } else {
            Warn("settings: ignoring \"" + key + "\" in " + filePath_.string() + ": its value is not a string");
        }
    }
}

bool SettingsStore::Save() {
    std::string text;
    try {
        text = nlohmann::json(values_).dump(4) + "\n";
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

    const std::filesystem::path temporary =
        directory_ / (std::string(FileName) + ".tmp-" + std::to_string(static_cast<long>(::getpid())));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        Warn("settings: not saved: cannot create " + temporary.string() + ": " + ErrnoText());
        return false;
    }
    // The data must be on disk before the rename makes it the settings file, or a crash could leave it empty.
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    const std::string writeError = written ? std::string() : ErrnoText();
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        Warn("settings: not saved: cannot write " + temporary.string() + ": " + (written ? ErrnoText() : writeError));
        std::filesystem::remove(temporary, error);
        return false;
    }
    if (::rename(temporary.c_str(), filePath_.c_str()) != 0) {
        Warn("settings: not saved: cannot replace " + filePath_.string() + ": " + ErrnoText());
        std::filesystem::remove(temporary, error);
        return false;
    }
    // Makes the rename itself durable; the file is already whole, so a failure here is not an error.
    if (const int directoryFd = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); directoryFd >= 0) {
        ::fsync(directoryFd);
        ::close(directoryFd);
    }
    return true;
}

}  // namespace velmora
