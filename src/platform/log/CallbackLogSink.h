#pragma once

#include <functional>
#include <string_view>

#include "platform/log/LogSink.h"

namespace velmora {

/// Hands each line to a function (a GUI console, a test probe).
class CallbackLogSink : public LogSink {
public:
    /// The function is called under the log's lock, on whatever thread writes the line.
    explicit CallbackLogSink(std::function<void(std::string_view)> callback);
    void Write(std::string_view line) override;

private:
    std::function<void(std::string_view)> callback_;
};

}  // namespace velmora
