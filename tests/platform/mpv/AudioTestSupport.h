#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "platform/engine/Resources.h"
#include "support/EngineFixture.h"

namespace velmora::test {

/// Runs frames until `done` holds or `realSeconds` of wall time have gone by; mpv and the servers work in
/// real time, so each frame also gives them a few milliseconds. True when `done` held.
inline bool PumpUntil(EngineFixture& fixture, const std::function<bool()>& done, double realSeconds = 8.0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        fixture.Frame();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

/// Runs frames for `realSeconds` of wall time, whatever happens.
inline void PumpFor(EngineFixture& fixture, double realSeconds) {
    PumpUntil(
        fixture, [] { return false; }, realSeconds);
}

/// The bytes of a built-in resource file.
inline std::string ReadResource(const std::string& name) {
    std::ifstream in(ResourcePath(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A loopback port on which nothing listens (bound once for its number, then closed).
inline int ClosedLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace velmora::test
