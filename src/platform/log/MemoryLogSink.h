#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/LogSink.h"

namespace velmora {

/// Keeps every line in memory, for tests and for the headless run's report.
/// Write, Clear, Contains and Snapshot lock; Lines() hands out the stored list itself, so use it only while no
/// other thread writes.
class MemoryLogSink : public LogSink {
public:
    void Write(std::string_view line) override;
    /// The lines so far, oldest first.
    const std::vector<std::string>& Lines() const { return lines_; }
    /// A copy of the lines, safe to take while other threads write.
    std::vector<std::string> Snapshot() const;
    /// Forgets all lines.
    void Clear();
    /// True when some line contains `text` (an empty text is contained in any line, but not in an empty log).
    bool Contains(std::string_view text) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace velmora
