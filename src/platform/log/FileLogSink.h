#pragma once

#include <filesystem>
#include <fstream>

#include "platform/log/LogSink.h"

namespace velmora {

/// Appends each line with a line break to a file and flushes it at once, so the file is complete after a crash.
class FileLogSink : public LogSink {
public:
    /// Opens (or creates) the file for appending; throws std::runtime_error naming the path if it cannot.
    explicit FileLogSink(std::filesystem::path path);
    void Write(std::string_view line) override;
    /// The file written to.
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::ofstream stream_;
};

}  // namespace velmora
