#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::test {

/// One request as the server received it. Header names are kept as the client sent them; use `Header` for a
/// case-insensitive lookup.
struct HttpRequestSeen {
    std::string method, target;
    std::map<std::string, std::string> headers;

    /// The value of header `name`, compared without regard to case; none when the request did not carry it.
    std::optional<std::string> Header(std::string_view name) const;
};

/// Writes raw bytes to one connection from a streaming response. Valid only inside the `stream` callback.
class ResponseWriter {
public:
    /// Sends all of `bytes`; false once the peer is gone or the server is stopping (then stop writing).
    bool Write(std::string_view bytes);

private:
    friend class LoopbackHttpServer;
    ResponseWriter(int socket, int wakeFd, const std::atomic<bool>& stopping)
        : socket_(socket), wakeFd_(wakeFd), stopping_(stopping) {}
    int socket_;
    int wakeFd_;
    const std::atomic<bool>& stopping_;
    bool broken_ = false;
};

/// How the server answers one request. Every answer closes the connection afterwards.
struct HttpResponseSpec {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;  ///< extra headers, e.g. Content-Type, icy-name
    std::string body;  ///< sent with Content-Length unless sendLength is false (then closing ends it)
    bool sendLength = true;
    bool neverAnswer = false;  ///< read the request, then send nothing until the server stops or the peer leaves
    /// If set: status line and headers (no length), then stream(writer) writes until it returns; then close.
    /// Runs on the connection's thread; it must return soon after Write gives false.
    std::function<void(ResponseWriter&)> stream;

    /// A redirect answer (302 by default) to `location`.
    static HttpResponseSpec Redirect(std::string location, int status = 302);
};

/// A real HTTP/1.1 server on 127.0.0.1 and an ephemeral port, for tests. One thread accepts, one thread a
/// connection runs `handler` and writes the answer. The handler is called on those threads, so whatever it
/// touches outside the request must be thread-safe.
class LoopbackHttpServer {
public:
    /// Starts listening at once. Throws std::runtime_error when the socket cannot be set up.
    explicit LoopbackHttpServer(std::function<HttpResponseSpec(const HttpRequestSeen&)> handler);
    /// Stops promptly, also with neverAnswer or streaming connections still open.
    ~LoopbackHttpServer();

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    /// The port the server listens on.
    int Port() const;
    /// "http://127.0.0.1:<port><path>".
    std::string Url(std::string_view path = "/") const;
    /// Number of complete requests received so far.
    int RequestCount() const;
    /// Copies of the requests received so far, in arrival order.
    std::vector<HttpRequestSeen> Requests() const;
    /// Closes the listening socket and every connection and joins all threads. Safe to call twice.
    void Stop();

private:
    void AcceptLoop();
    void Serve(int socket);
    std::optional<HttpRequestSeen> ReadRequest(int socket);
    bool WaitReadable(int socket);

    std::function<HttpResponseSpec(const HttpRequestSeen&)> handler_;
    int listenFd_ = -1;
    int wakeRead_ = -1;  // becomes readable (and stays so) once Stop begins: wakes every waiting thread
    int wakeWrite_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::vector<std::thread> connectionThreads_;
    std::vector<HttpRequestSeen> requests_;
    std::mutex stopMutex_;
    bool stopped_ = false;
};

}  // namespace velmora::test
