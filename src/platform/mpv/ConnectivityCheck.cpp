#include "platform/mpv/ConnectivityCheck.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>

#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"

namespace velmora {

namespace {

void GlobalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A libcurl built thread-safe (7.84 and later, as Debian's) may be set up on any thread, here the probe's:
// its setup (the TLS library's, about a millisecond) then stays off the frame. Another one is set up on the
// caller's thread, since its setup must not race with other threads' first use.
bool SetUpOnProbeThread() {
#ifdef CURL_VERSION_THREADSAFE
    static const bool threadSafe = (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_THREADSAFE) != 0;
    return threadSafe;
#else
    return false;
#endif
}

}  // namespace

/// One HEAD request on a multi handle of its own, driven by the probe thread; true when it answered with
/// `expected` (0: any 2xx). A cancel wakes the thread's wait at once, and the transfer is dropped without
/// waiting for a name lookup still in flight (libcurl's quick exit leaves its resolver thread to finish
/// alone), so a check that goes away never holds up the program.
bool ConnectivityCheck::RunProbe(Probe& probe, const std::string& url, long timeoutMs, int expected) {
    std::string& detail = probe.detail;
    CURL* easy = curl_easy_init();
    CURLM* multi = easy ? curl_multi_init() : nullptr;
    if (!easy || !multi) {
        if (easy) curl_easy_cleanup(easy);
        detail = "cannot set up libcurl";
        return false;
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_multi_add_handle(multi, easy);
    {
        std::lock_guard lock(probe.mutex);
        probe.multi = multi;
    }

    CURLcode code = CURLE_OK;
    bool finished = false;
    while (!finished) {
        if (probe.cancel) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            code = message->data.result;
            finished = true;
        }
        if (finished) break;
        // Sleeps until a socket is ready, curl's own timer is due, or a cancel wakes it.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    {
        std::lock_guard lock(probe.mutex);
        probe.multi = nullptr;
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    if (code != CURLE_OK) {
        detail = code == CURLE_ABORTED_BY_CALLBACK ? "given up" : curl_easy_strerror(code);
        return false;
    }
    detail = "status " + std::to_string(status);
    if (expected == 0) return status >= 200 && status < 300;
    return status == expected;
}

ConnectivityCheck::ConnectivityCheck() = default;

ConnectivityCheck::~ConnectivityCheck() { JoinProbe(); }

void ConnectivityCheck::OnCreate() { CheckNow(); }

void ConnectivityCheck::CheckNow() {
    if (running_) return;
    JoinProbe();  // a finished probe's thread; returns at once
    if (!SetUpOnProbeThread()) GlobalInitOnce();
    auto probe = std::make_shared<Probe>();
    long timeoutMs = static_cast<long>(std::clamp(timeoutSeconds, 0.1f, 600.0f) * 1000.0f);
    std::string url = probeUrl;
    int expected = expectedStatus;
    try {
        thread_ = std::thread([probe, url, timeoutMs, expected] {
            GlobalInitOnce();
            bool ok = RunProbe(*probe, url, timeoutMs, expected);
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
    // The clock is read every 32nd frame only: rechecks are seconds apart, frames a few milliseconds at most.
    if (!running_ && nextCheckAt_ >= 0.0 && (++framesSinceClock_ & 31u) == 0 && Now() >= nextCheckAt_) CheckNow();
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
    if (probe_ && !probe_->finished) {
        probe_->cancel = true;
        std::lock_guard lock(probe_->mutex);
        if (probe_->multi) curl_multi_wakeup(static_cast<CURLM*>(probe_->multi));
    }
    if (thread_.joinable()) thread_.join();
}

double ConnectivityCheck::Now() {
    // Real time: a ride that runs faster than real time must not probe the network more often.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace velmora
