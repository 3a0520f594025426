#include "platform/log/LogSink.h"

namespace velmora {

LogSink::~LogSink() = default;

}  // namespace velmora
