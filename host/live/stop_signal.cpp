// SIGINT and SIGTERM as a request to stop.
#include "live/stop_signal.h"

#include <atomic>

namespace velko {

namespace {

std::atomic<bool> stop_requested{false};

// Only sets the flag, since little else is allowed inside a signal handler.
extern "C" void request_stop(int) { stop_requested.store(true); }

} // namespace

StopOnSignal::StopOnSignal()
{
    // Cleared before the handlers go in, so a signal arriving right after keeps its request and
    // one left from an earlier instance does not count.
    stop_requested.store(false);
    struct sigaction action = {};
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &before_[0]);
    sigaction(SIGTERM, &action, &before_[1]);
}

StopOnSignal::~StopOnSignal()
{
    sigaction(SIGINT, &before_[0], nullptr);
    sigaction(SIGTERM, &before_[1], nullptr);
}

bool StopOnSignal::requested() { return stop_requested.load(); }

} // namespace velko
