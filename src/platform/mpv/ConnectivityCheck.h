#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/engine/Component.h"

namespace velmora {

/// The internet check: asks a probe address (HEAD, no redirects, bounded time) on a background thread
/// and keeps the last answer, so a frame never waits for the network. Checks when created, again every
/// `recheckSeconds` of real time (a ride faster than real time probes no more often), and on request.
/// Going away never waits for the network: a probe in flight, name lookup included, is dropped at once.
class ConnectivityCheck : public Component {
public:
    /// The probe; http:// or https:// only. The internet counts as available when it answers with
    /// `expectedStatus`.
    std::string probeUrl = "http://connectivitycheck.gstatic.com/generate_204";
    /// The status that means "online"; 0 accepts any 2xx. A captive portal answers the default probe with
    /// 200 or a redirect, which is not the internet.
    int expectedStatus = 204;
    /// Longest time one probe may take, seconds of real time.
    float timeoutSeconds = 3.0f;
    /// Seconds of real time between the end of one probe and the start of the next.
    float recheckSeconds = 30.0f;

    ConnectivityCheck();
    /// Ends a probe still running (it is woken and gives up at once).
    ~ConnectivityCheck() override;

    /// The answer of the last finished probe; false until one succeeded.
    bool InternetAvailable() const { return available_; }
    /// Starts a probe now unless one is running; returns at once.
    void CheckNow();
    /// A probe is running.
    bool Checking() const { return running_; }
    /// Probes finished so far.
    int ChecksDone() const { return checksDone_; }

    void OnCreate() override;
    void OnUpdate() override;
    void OnDestroy() override;

private:
    /// What the probe thread and the component share; the thread keeps it alive while it runs.
    struct Probe {
        std::atomic<bool> finished{false};
        std::atomic<bool> succeeded{false};
        std::atomic<bool> cancel{false};
        std::string detail;  // written by the thread before `finished`, read after it
        std::mutex mutex;    // guards `multi` between the thread and a cancel that wakes it
        void* multi = nullptr;
    };
    static bool RunProbe(Probe& probe, const std::string& url, long timeoutMs, int expected);
    void Collect();
    void JoinProbe();
    static double Now();

    bool available_ = false;
    bool running_ = false;
    bool knownOnce_ = false;
    int checksDone_ = 0;
    double nextCheckAt_ = -1.0;
    unsigned framesSinceClock_ = 0;
    std::shared_ptr<Probe> probe_;
    std::thread thread_;
};

}  // namespace velmora
