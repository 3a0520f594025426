#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

/// Replaces `file` with `text` so that a crash leaves either the old file or the new one whole: the text goes
/// to a temporary file in the same folder ("<name>.tmp-<pid>"), is flushed to disk (fsync), and is
/// renamed over `file`; then the folder is flushed so that the rename lasts. Creates the folder (and its
/// parents) when missing. On failure returns false with the reason in `error`; the old file is untouched and
/// no temporary file is left behind. Temporary files of the same file left by writers that are gone (killed
/// before their rename) are removed first. Two writes of the same file must not overlap (different files may).
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view text, std::string& error);

/// Writes every byte of `text` to `fd`, retrying short writes and interruptions; false with errno set on failure.
bool WriteAll(int fd, std::string_view text);

/// Removes the temporary files "<name>.tmp-<pid>" in `folder` whose writer process no longer runs: what writes
/// killed before their rename left behind. A living process's temporary may be a write in progress and stays.
void RemoveStaleTemporaries(const std::filesystem::path& folder, const std::string& name);

/// A user folder of the XDG base directories: `$VARIABLE/velmora` when the variable holds an absolute path,
/// else `$HOME/<fallback>/velmora` (the home folder from the user database when HOME is unset or empty);
/// for example ("XDG_DATA_HOME", ".local/share").
std::filesystem::path XdgUserFolder(const char* variable, const char* fallback);

}  // namespace velmora
