#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

/// Persistent text settings kept in one JSON file, "settings.json", as an object of string members
/// (`{"CountryCode": "DE"}`). Changes stay in memory until `Save`, which replaces the file atomically.
class SettingsStore {
public:
    /// Reads the store in `directory`. A missing file is an empty store. A damaged file gives one warning line
    /// through `warn` (stderr when none is given) and an empty store; it is left as it is until the next
    /// successful Save. Members that are not strings are skipped, each with a warning.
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
    /// Writes all keys: first to "settings.json.tmp-<pid>" in the same folder (flushed to disk), then renamed over
    /// the file, so a crash leaves either the old or the new file whole. Creates the folder. On failure: false, a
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
    std::map<std::string, std::string> values_;
};

}  // namespace velmora
