#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace velmora {

/// Bounds on every transfer of one `HttpClient`.
struct HttpLimits {
    long connectTimeoutMs = 5000;        ///< time allowed to connect, milliseconds
    long totalTimeoutMs = 10000;         ///< time allowed for the whole transfer, milliseconds
    long maxRedirects = 5;               ///< redirects followed before the transfer fails
    std::size_t maxBodyBytes = 1 << 20;  ///< largest body accepted, bytes
};

/// One GET request and its outcome. Shared between the client, which fills it in while polling, and the caller,
/// who reads it; it outlives the client safely (a request still in flight when the client goes is failed).
class HttpRequest {
public:
    /// Finished, with success or error.
    bool Done() const { return done_; }
    /// Done, transfer complete and HTTP status 2xx.
    bool Succeeded() const { return done_ && error_.empty(); }
    /// Empty unless failed: curl's message, "HTTP 404", "body larger than N bytes", ...
    const std::string& Error() const { return error_; }
    /// HTTP status of the last response, 0 if none arrived.
    long Status() const { return status_; }
    /// Text received so far; complete only when Succeeded.
    const std::string& Body() const { return body_; }
    /// The address asked for.
    const std::string& Url() const { return url_; }

private:
    friend class HttpClient;
    static std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* self);

    std::string url_;
    std::string body_;
    std::string error_;
    long status_ = 0;
    bool done_ = false;
    bool bodyTooLarge_ = false;
    std::size_t maxBodyBytes_ = 0;
    char curlError_[256] = {};  // CURLOPT_ERRORBUFFER: curl's detailed message for the failure
};

/// HTTP(S) GET on libcurl's multi interface. Nothing blocks: `Get` only queues, `Poll` advances every transfer
/// as far as it can without waiting. Use from one thread (the frame loop).
class HttpClient {
public:
    explicit HttpClient(HttpLimits limits = {});
    /// Aborts transfers in flight; their requests become Done with the error "aborted".
    ~HttpClient();

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Starts a GET of `url` at once. Only http and https are allowed (also for redirects); another scheme or a
    /// malformed address gives a request that is Done with an error at the next Poll (or at once).
    std::shared_ptr<HttpRequest> Get(const std::string& url);
    /// Advances all transfers without blocking and completes the finished ones. Call once a frame.
    void Poll();
    /// Number of transfers not yet finished.
    std::size_t ActiveCount() const;
    /// The limits this client applies.
    const HttpLimits& Limits() const { return limits_; }

private:
    struct MultiDeleter {
        void operator()(void* multi) const;
    };
    struct EasyDeleter {
        void operator()(void* easy) const;
    };
    using EasyHandle = std::unique_ptr<void, EasyDeleter>;

    struct Transfer {
        EasyHandle easy;
        std::shared_ptr<HttpRequest> request;
    };

    static void Fail(HttpRequest& request, std::string error);

    HttpLimits limits_;
    std::unique_ptr<void, MultiDeleter> multi_;
    std::map<void*, Transfer> transfers_;  // keyed by the easy handle
};

}  // namespace velmora
