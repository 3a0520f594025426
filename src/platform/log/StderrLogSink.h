#pragma once

#include "platform/log/LogSink.h"

namespace velmora {

/// Writes each line with a line break to the standard error stream.
class StderrLogSink : public LogSink {
public:
    void Write(std::string_view line) override;
};

}  // namespace velmora
