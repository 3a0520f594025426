/*
 * Stores log lines as strings and searches them, with one mutex guarding the methods here.
 */
#include "platform/log/MemoryLogSink.h"

#include <algorithm>

namespace velmora {

void MemoryLogSink::Write(std::string_view line) {
    std::lock_guard lock(mutex_);
    // Makes an owned copy, since the view is only valid during the call.
    lines_.emplace_back(line);
}

void MemoryLogSink::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

std::vector<std::string> MemoryLogSink::Snapshot() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool MemoryLogSink::Contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    // Looks within one line at a time, case-sensitively.
    return std::any_of(lines_.begin(), lines_.end(),
                       [text](const std::string& line) { return line.find(text) != std::string::npos; });
}

}  // namespace velmora
