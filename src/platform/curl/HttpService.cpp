/*
 * Lets the engine's frame hook drive the client's HTTP transfers.
 */
#include "platform/curl/HttpService.h"

namespace velmora {

HttpService::HttpService(HttpLimits limits) : client_(limits) {}

void HttpService::BeforeFrame(Engine&) { client_.Poll(); }

}  // namespace velmora
