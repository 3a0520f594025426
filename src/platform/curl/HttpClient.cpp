/*
 * Runs HTTP GETs side by side on one curl multi handle. Get sets up an easy handle, adds it to the
 * multi handle and stores it in transfers_ beside the shared request. Poll lets curl move data,
 * which makes WriteBody fill the bodies, then turns finish messages into a status and an outcome
 * and drops those transfers. Curl errors of a transfer end up in its request through Fail, while
 * failed setup in the constructor throws.
 */
#include "platform/curl/HttpClient.h"

#include <curl/curl.h>

#include <mutex>
#include <stdexcept>
#include <utility>

#if LIBCURL_VERSION_NUM < 0x075500
#error "libcurl 7.85 or newer is needed (CURLOPT_PROTOCOLS_STR)"
#endif

namespace velmora {

namespace {

constexpr const char* UserAgent = "VelmoraRide/1";
constexpr const char* AllowedProtocols = "http,https";

// If the initialisation throws, call_once leaves the flag unset, so the next client to be built
// tries again.
void InitialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("curl_global_init failed");
    });
}

std::string BodyTooLargeMessage(std::size_t limit) { return "body larger than " + std::to_string(limit) + " bytes"; }

}  // namespace

std::size_t HttpRequest::WriteBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto& request = *static_cast<HttpRequest*>(self);
    const std::size_t bytes = size * count;
    // With a limit of 1000 and 900 bytes stored, a chunk of 100 is appended, but one of 101 is
    // refused whole and the 900 stay in body_.
    if (request.body_.size() + bytes > request.maxBodyBytes_) {
        // Any return other than `bytes` makes curl abort the transfer with CURLE_WRITE_ERROR.
        request.bodyTooLarge_ = true;
        return 0;
    }
    request.body_.append(data, bytes);
    return bytes;
}

void HttpClient::MultiDeleter::operator()(void* multi) const { curl_multi_cleanup(static_cast<CURLM*>(multi)); }

void HttpClient::EasyDeleter::operator()(void* easy) const { curl_easy_cleanup(static_cast<CURL*>(easy)); }

HttpClient::HttpClient(HttpLimits limits) : limits_(limits) {
    InitialiseCurlOnce();
    multi_.reset(curl_multi_init());
    if (!multi_) throw std::runtime_error("curl_multi_init failed");
}

HttpClient::~HttpClient() {
    auto* multi = static_cast<CURLM*>(multi_.get());
    // Callers may still hold these requests, so each is marked done instead of waiting for a Poll
    // that will never come.
    for (auto& [easy, transfer] : transfers_) {
        curl_multi_remove_handle(multi, static_cast<CURL*>(easy));
        Fail(*transfer.request, "aborted");
    }
    transfers_.clear();  // easy handles go before the multi handle
}

// The error must not be empty, since Succeeded() takes a done request without error text for a
// success.
void HttpClient::Fail(HttpRequest& request, std::string error) {
    request.error_ = std::move(error);
    request.done_ = true;
}

std::shared_ptr<HttpRequest> HttpClient::Get(const std::string& url) {
    auto request = std::make_shared<HttpRequest>();
    request->url_ = url;
    request->maxBodyBytes_ = limits_.maxBodyBytes;

    EasyHandle easy(curl_easy_init());
    if (!easy) {
        Fail(*request, "curl_easy_init failed");
        return request;
    }
    CURL* handle = static_cast<CURL*>(easy.get());
    // Options whose failure would leave the transfer unsafe (protocols) or unbounded are checked.
    CURLcode code = CURLE_OK;
    // Keeps the first error and skips the options after it. Values pass through C varargs
    // unconverted, so they must already have the type curl expects, hence 1L and the cast to
    // curl_off_t.
    const auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) code = curl_easy_setopt(handle, option, value);
    };
    set(CURLOPT_ERRORBUFFER, request->curlError_);
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PROTOCOLS_STR, AllowedProtocols);
    set(CURLOPT_REDIR_PROTOCOLS_STR, AllowedProtocols);
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, limits_.maxRedirects);
    set(CURLOPT_CONNECTTIMEOUT_MS, limits_.connectTimeoutMs);
    set(CURLOPT_TIMEOUT_MS, limits_.totalTimeoutMs);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_USERAGENT, UserAgent);
    // Refuses early when the server announces a larger body; the write callback catches the rest.
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.maxBodyBytes));
    set(CURLOPT_WRITEFUNCTION, &HttpRequest::WriteBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(request.get()));
    if (code != CURLE_OK) {
        Fail(*request, request->curlError_[0] != '\0' ? request->curlError_ : curl_easy_strerror(code));
        return request;
    }
    const CURLMcode added = curl_multi_add_handle(static_cast<CURLM*>(multi_.get()), handle);
    if (added != CURLM_OK) {
        Fail(*request, curl_multi_strerror(added));
        return request;
    }
    // The map now owns the easy handle, and its share of the request keeps WriteBody's target
    // alive even if the caller drops its pointer.
    transfers_.emplace(handle, Transfer{std::move(easy), request});
    return request;
}

void HttpClient::Poll() {
    auto* multi = static_cast<CURLM*>(multi_.get());
    if (transfers_.empty()) return;
    int running = 0;
    // curl_multi_perform does only the work that is possible right now; it never waits on sockets.
    curl_multi_perform(multi, &running);

    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        const auto found = transfers_.find(message->easy_handle);
        if (found == transfers_.end()) continue;
        HttpRequest& request = *found->second.request;
        // Copied now because curl invalidates the message once the handle is removed from the
        // multi handle.
        const CURLcode result = message->data.result;

        long status = 0;
        curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
        request.status_ = status;
        // Tested before the general error: when WriteBody stops a transfer, curl reports just a
        // write error, and the flag tells why.
        if (request.bodyTooLarge_ || result == CURLE_FILESIZE_EXCEEDED) {
            Fail(request, BodyTooLargeMessage(limits_.maxBodyBytes));
        } else if (result != CURLE_OK) {
            Fail(request, request.curlError_[0] != '\0' ? request.curlError_ : curl_easy_strerror(result));
        } else if (status < 200 || status > 299) {
            // Curl counts a 404 as a completed transfer, so the status decides here; Status() then
            // gives 404 and Body() keeps what arrived.
            Fail(request, "HTTP " + std::to_string(status));
        } else {
            request.done_ = true;
        }
        curl_multi_remove_handle(multi, message->easy_handle);
        transfers_.erase(found);  // cleans up the easy handle
    }
}

std::size_t HttpClient::ActiveCount() const { return transfers_.size(); }

}  // namespace velmora
