#pragma once

#include <string_view>

namespace velmora {

/// A destination of log lines. Log calls Write under its own lock, one call at a time.
class LogSink {
public:
    virtual ~LogSink();
    /// Receives one line without its line break; the text is only valid during the call.
    virtual void Write(std::string_view line) = 0;
};

}  // namespace velmora
