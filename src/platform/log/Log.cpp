#include "platform/log/Log.h"

#include <algorithm>
#include <string>

#include "platform/text/ValidUtf8.h"

namespace velmora {

void Log::AddSink(std::shared_ptr<LogSink> sink) {
    if (!sink) {
        return;
    }
    std::lock_guard lock(mutex_);
    sinks_.push_back(std::move(sink));
}

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    std::lock_guard lock(mutex_);
    std::erase(sinks_, sink);
}

void Log::Write(std::string_view line) {
    // Lines carry texts from outside (file names, titles, answers); every sink gets them as valid UTF-8.
    if (!IsValidUtf8(line)) {
        Write(ToValidUtf8(line));
        return;
    }
    std::lock_guard lock(mutex_);
    // A copy of the list: a sink that adds or removes sinks while writing must not invalidate this loop.
    const auto sinks = sinks_;
    for (const auto& sink : sinks) {
        sink->Write(line);
    }
}

void Log::Warning(std::string_view message) { Write(std::string("warning: ").append(message)); }

void Log::Error(std::string_view message) { Write(std::string("error: ").append(message)); }

}  // namespace velmora
