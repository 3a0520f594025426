#pragma once

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/log/LogSink.h"

namespace velmora {

/// The engine's log: hands every line to each of its sinks, in the order they were added.
/// Safe to use from several threads; a line reaches all sinks before the next line starts, and a sink may
/// itself write to the log (the lock is re-entrant).
class Log {
public:
    /// Adds a sink; the log shares ownership. Adding the same sink twice makes it receive every line twice.
    void AddSink(std::shared_ptr<LogSink> sink);
    /// Removes every occurrence of the sink; unknown sinks are ignored.
    void RemoveSink(const std::shared_ptr<LogSink>& sink);
    /// Writes one line as given; bytes that are not UTF-8 become U+FFFD.
    void Write(std::string_view line);
    /// Writes "warning: " followed by the message.
    void Warning(std::string_view message);
    /// Writes "error: " followed by the message.
    void Error(std::string_view message);

private:
    std::recursive_mutex mutex_;
    std::vector<std::shared_ptr<LogSink>> sinks_;
};

}  // namespace velmora
