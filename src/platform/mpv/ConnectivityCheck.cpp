#include "platform/mpv/ConnectivityCheck.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <system_error>

#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"

namespace velmora {

namespace {

void GlobalInitOnce() {
    // curl_global_init is not safe to race with other threads' first use; do it once, on the caller's thread.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

int OnProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // Non-zero aborts the transfer: the component is going away.
    return static_cast<std::atomic<bool>*>(data)->load() ? 1 : 0;
}

/// One HEAD request; true when it answered with `expected` (0: any 2xx).
bool RunProbe(const std::string& url, long timeoutMs, int expected, std::atomic<bool>& cancel, std::string& detail) {
    CURL* easy = curl_easy_init();
    if (!easy) {
        detail = "curl_easy_init failed";
        return false;
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &cancel);
    CURLcode code = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);
    if (code != CURLE_OK) {
        detail = curl_easy_strerror(code);
        return false;
    }
    detail = "status " + std::to_string(status);
    if (expected == 0) return status >= 200 && status < 300;
    return status == expected;
}

}  // namespace

ConnectivityCheck::ConnectivityCheck() = default;

ConnectivityCheck::~ConnectivityCheck() { JoinProbe(); }

void ConnectivityCheck::OnCreate() { CheckNow(); }

void ConnectivityCheck::CheckNow() {
    if (running_) return;
    JoinProbe();  // a finished probe's thread; returns at once
    GlobalInitOnce();
    auto probe = std::make_shared<Probe>();
    long timeoutMs = static_cast<long>(std::clamp(timeoutSeconds, 0.1f, 600.0f) * 1000.0f);
    std::string url = probeUrl;
    int expected = expectedStatus;
    try {
        thread_ = std::thread([probe, url, timeoutMs, expected] {
            bool ok = RunProbe(url, timeoutMs, expected, probe->cancel, probe->detail);
            probe->succeeded = ok;
            probe->finished = true;
        });
    } catch (const std::system_error& error) {
        // No thread to spare: count it as a failed probe and try again at the next recheck.
        probe->detail = std::string("cannot start the probe thread: ") + error.what();
        probe->finished = true;
    }
    probe_ = std::move(probe);
    running_ = true;
    nextCheckAt_ = -1.0;
}

void ConnectivityCheck::OnUpdate() {
    Collect();
    if (!running_ && nextCheckAt_ >= 0.0 && Now() >= nextCheckAt_) CheckNow();
}

void ConnectivityCheck::Collect() {
    if (!running_ || !probe_->finished) return;
    JoinProbe();
    bool now = probe_->succeeded;
    ++checksDone_;
    running_ = false;
    // Logged when the answer changes (and for the first one), not at every recheck.
    if (!knownOnce_ || now != available_) {
        if (Engine* running = scene().engine())
            running->log().Write(std::string("connectivity: internet ") + (now ? "available" : "not available") + " (" +
                                 probeUrl + ": " + probe_->detail + ")");
    }
    knownOnce_ = true;
    available_ = now;
    nextCheckAt_ = Now() + std::max(0.0f, recheckSeconds);
}

void ConnectivityCheck::OnDestroy() {
    JoinProbe();
    running_ = false;
}

void ConnectivityCheck::JoinProbe() {
    if (probe_ && !probe_->finished) probe_->cancel = true;
    if (thread_.joinable()) thread_.join();
}

double ConnectivityCheck::Now() const {
    Engine* running = scene().engine();
    return running ? running->time().timeAsDouble() : 0.0;
}

}  // namespace velmora
