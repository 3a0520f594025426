#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ride/LapProfile.h"

namespace velmora {

/// One lap as it is kept: when it ended (local wall-clock time, "YYYY-MM-DDTHH:MM:SS"), how long it took, how
/// far it went, whether it was a whole lap of the route, and its profile.
struct StoredLap {
    std::string date;
    bool complete = false;
    LapProfile profile;

    double seconds() const { return profile.seconds(); }
    double distance() const { return profile.distance(); }
};

/// The laps of one route in one direction, as read from their file.
struct LapFile {
    std::vector<StoredLap> laps;
    /// Why the file was not used (it names the file, the lap and the field), when it is damaged; a missing
    /// file is not damaged, it has no laps.
    std::optional<std::string> damage;

    /// The fastest complete lap, if any (the earliest of equal ones).
    const StoredLap* Best() const;
};

/// A route and direction that has a lap file.
struct StoredRoute {
    std::string key;
    std::string direction;
};

/// The lap files of a folder: one JSON file a route and direction, "laps-<route key>-<direction>.json", holding
/// every lap stored for it with its profile. Files are outside input: everything read is checked, and a file
/// that does not pass is reported as damaged and not used. Writes replace a file atomically (temporary file,
/// fsync, rename).
class LapStore {
public:
    /// Largest lap file read, bytes.
    static constexpr std::uintmax_t MaxFileBytes = 64u << 20;

    explicit LapStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

    /// $XDG_DATA_HOME/velmora, else ~/.local/share/velmora.
    static std::filesystem::path DefaultFolder();

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path FileFor(const std::string& routeKey, const std::string& direction) const;

    /// Reads the laps of a route and direction.
    LapFile Load(const std::string& routeKey, const std::string& direction) const;
    /// Writes `laps` as the whole file of the route and direction. A damaged file in the way is first kept
    /// beside it as "<file>.damaged". False with the reason in `error` when it cannot be written (the old file
    /// is then as it was).
    bool Save(const std::string& routeKey, const std::string& direction, const std::vector<StoredLap>& laps,
              std::string& error) const;
    /// Adds `lap` to the file of the route and direction as it is on disk now (laps other rides stored meanwhile
    /// are kept): the folder is locked from the read to the rename, so rides at the same time do not lose each
    /// other's laps. A damaged file is kept aside as Save does. False with the reason in `error` on failure.
    bool Append(const std::string& routeKey, const std::string& direction, const StoredLap& lap,
                std::string& error) const;
    /// Routes and directions with a lap file in the folder, in name order.
    std::vector<StoredRoute> Routes() const;
    /// Removes the lap files of `routeKey` (every route when empty), their kept damaged copies included, with
    /// the folder locked as for Append; the number of files removed, or none with `error` set.
    std::optional<int> Clear(const std::string& routeKey, std::string& error) const;

    /// The file's text for `laps` (distances to the centimetre, times to the millisecond).
    static std::string Serialize(const std::string& routeKey, const std::string& direction,
                                 const std::vector<StoredLap>& laps);
    /// Reads a file's text; `label` names the file in the damage message.
    static LapFile Parse(const std::string& text, const std::string& routeKey, const std::string& direction,
                         const std::string& label);

    /// One lap's entry in the file's list, as Serialize writes it.
    static std::string LapText(const StoredLap& lap);

private:
    /// Save's write, told whether the file in the way is damaged (and so kept aside first).
    bool Write(const std::string& routeKey, const std::string& direction, const std::vector<StoredLap>& laps,
               bool damaged, std::string& error) const;
    /// Reads the whole text of a lap file. False when there is none, and false with `damage` saying why when it
    /// cannot be used (not a file, larger than MaxFileBytes, unreadable).
    static bool ReadText(const std::filesystem::path& path, std::string& text, std::optional<std::string>& damage);
    /// The laps of a file's text as read, the text remembered when it is sound.
    LapFile ParseRead(const std::filesystem::path& path, const std::string& routeKey, const std::string& direction,
                      const std::string& text) const;
    /// Notes that `text` is a sound file's whole text, as this store read or wrote it.
    void Remember(const std::filesystem::path& path, const std::string& text) const;
    /// Whether `text` is what this store last read or wrote of the file and found sound.
    bool Known(const std::filesystem::path& path, const std::string& text) const;

    std::filesystem::path folder_;
    /// What this store and its copies last read or wrote of each file and found sound (a hash of its text).
    /// While a file still holds that text, Append adds its lap to the text as it stands instead of reading
    /// every lap through again, so that adding a lap does not get dearer with every lap stored.
    struct Memory {
        std::mutex mutex;
        std::map<std::string, std::size_t> texts;
    };
    std::shared_ptr<Memory> memory_ = std::make_shared<Memory>();
};

}  // namespace velmora
