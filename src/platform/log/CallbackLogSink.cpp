/*
 * Passes each log line straight to a stored function; with an empty function, lines are dropped
 * silently.
 */
#include "platform/log/CallbackLogSink.h"

#include <utility>

namespace velmora {

CallbackLogSink::CallbackLogSink(std::function<void(std::string_view)> callback) : callback_(std::move(callback)) {}

void CallbackLogSink::Write(std::string_view line) {
    if (callback_) {
        callback_(line);
    }
}

}  // namespace velmora
