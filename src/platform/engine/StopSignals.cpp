#include "platform/engine/StopSignals.h"

#include <csignal>

namespace velmora {

namespace {

volatile std::sig_atomic_t received = 0;
struct sigaction previousInterrupt {};
struct sigaction previousTerminate {};

extern "C" void OnStopSignal(int signal) { received = signal; }

}  // namespace

StopSignals::StopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Restarted system calls: a signal during a read or a sleep does not turn into an error there.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousInterrupt);
    sigaction(SIGTERM, &action, &previousTerminate);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
}

int StopSignals::Received() { return received; }

const char* StopSignals::ReceivedName() {
    switch (received) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        default:
            return "";
    }
}

void StopSignals::Clear() { received = 0; }

}  // namespace velmora
