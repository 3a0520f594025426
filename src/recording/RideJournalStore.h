#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "recording/RideJournal.h"

namespace velmora {

/// The folder of ride journals and what is in it: the journals of rides that are running (their writer holds
/// the file's lock) and those of rides that ended uncleanly (nobody holds it).
class RideJournalStore {
public:
    /// Largest journal read, bytes (about a year of riding).
    static constexpr std::uintmax_t MaxJournalBytes = 4ull << 30;

    /// $XDG_STATE_HOME/velmora when that is an absolute path, else ~/.local/state/velmora; nullopt without a
    /// home folder.
    static std::optional<std::filesystem::path> DefaultFolder();

    explicit RideJournalStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
    const std::filesystem::path& folder() const { return folder_; }

    /// The journals of interrupted rides, the most recently written first.
    std::vector<std::filesystem::path> FindInterrupted() const;
    /// Reads a journal; throws RideJournalError with the file's name and what is wrong.
    static RideJournalContents Load(const std::filesystem::path& file);
    /// Deletes an interrupted journal; a message when it cannot (its ride is running, or the file will not go).
    static std::optional<std::string> Discard(const std::filesystem::path& file);

private:
    std::filesystem::path folder_;
};

}  // namespace velmora
