#pragma once

#include "platform/curl/HttpClient.h"
#include "platform/engine/EngineService.h"

namespace velmora {

/// The engine's HTTP downloads: owns one `HttpClient` and polls it at the start of every frame, so components
/// only start requests (`engine().GetService<HttpService>()->client().Get(url)`) and look at them later.
class HttpService : public EngineService {
public:
    explicit HttpService(HttpLimits limits = {});

    /// The client; lives as long as the service (the engine).
    HttpClient& client() { return client_; }

    /// Advances every transfer without blocking.
    void BeforeFrame(Engine& engine) override;

private:
    HttpClient client_;
};

}  // namespace velmora
