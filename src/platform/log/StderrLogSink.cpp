/*
 * Writes log lines to stderr by length, since a view needs no terminating zero.
 */
#include "platform/log/StderrLogSink.h"

#include <cstdio>

namespace velmora {

void StderrLogSink::Write(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

}  // namespace velmora
