#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

/// Persistent text settings kept in one JSON file, "settings.json", as an object of members
/// (`{"CountryCode": "DE"}`). Changes stay in memory until `Save`, which replaces the file atomically.
class SettingsStore {
public:
    /// Largest settings file read, in bytes; a larger one counts as unreadable.
    static constexpr std::size_t MaxFileBytes = 1 << 20;

    /// Reads the store in `directory`. A missing file is an empty store. A damaged file (not a JSON object) gives
    /// one warning line through `warn` (stderr when none is given) and an empty store; it is left as it is until
    /// the next successful Save. A file that cannot be read (no permission, not a regular file such as a FIFO,
    /// too large) gives one warning and an empty store, and is never overwritten: Save then fails. Members that
    /// are not strings are kept as they are (GetString does not give them) and written back by Save.
    explicit SettingsStore(std::filesystem::path directory, std::function<void(std::string_view)> warn = {});

    /// $XDG_CONFIG_HOME/velmora when that is an absolute path, else $HOME/.config/velmora (the home folder from
    /// the user database when HOME is unset or empty).
    static std::filesystem::path DefaultDirectory();

    bool HasKey(const std::string& key) const;
    /// The text under `key`, none when absent.
    std::optional<std::string> GetString(const std::string& key) const;
    /// Sets `key` in memory; Save writes it.
    void SetString(const std::string& key, std::string value);
    /// Removes `key` in memory; Save writes the removal.
    void DeleteKey(const std::string& key);
    /// Writes all members: first to "settings.json.tmp-<pid>" in the same folder (flushed to disk), then renamed
    /// over the file, so a crash leaves either the old or the new file whole. A settings file that is a symbolic
    /// link is written through: the link's final target is replaced, the link stays. Temporaries left by earlier
    /// saves that were killed (their process is gone) are removed. Creates the folder. On failure: false, a
    /// warning, and the previous file intact.
    bool Save();

    /// The settings file: `directory` / "settings.json".
    const std::filesystem::path& FilePath() const;

private:
    void Load();
    void Warn(const std::string& message) const;

    std::filesystem::path directory_;
    std::filesystem::path filePath_;
    std::function<void(std::string_view)> warn_;
    nlohmann::json values_ = nlohmann::json::object();
    /// The file exists but could not be read: it is never replaced.
    bool unreadable_ = false;
};

}  // namespace velmora
