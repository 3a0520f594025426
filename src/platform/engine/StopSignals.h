#pragma once

namespace velmora {

/// SIGINT and SIGTERM as a request to stop: while an instance lives, either signal only sets a flag, which the
/// frame loops read between passes, so that a run ends as if its time were up (summary and all) instead of
/// being killed mid-frame. The previous handlers come back when the instance goes. One instance at a time.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    /// The number of the signal that asked to stop (SIGINT or SIGTERM), 0 when none did.
    static int Received();
    /// "SIGINT", "SIGTERM" or "" for Received().
    static const char* ReceivedName();
    /// Forgets a received signal (tests).
    static void Clear();
};

}  // namespace velmora
