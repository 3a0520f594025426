/*
 * Appends log lines to a file that the constructor opens once and the sink holds open.
 */
#include "platform/log/FileLogSink.h"

#include <stdexcept>

namespace velmora {

// path_ has to stay declared before stream_: members initialise in declaration order, and stream_
// opens path_.
FileLogSink::FileLogSink(std::filesystem::path path)
    : path_(std::move(path)), stream_(path_, std::ios::out | std::ios::app | std::ios::binary) {
    if (!stream_) {
        throw std::runtime_error("cannot open the log file " + path_.string());
    }
}

void FileLogSink::Write(std::string_view line) {
    stream_.write(line.data(), static_cast<std::streamsize>(line.size()));
    stream_.put('\n');
    stream_.flush();
}

}  // namespace velmora
