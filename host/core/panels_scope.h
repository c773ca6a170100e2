// The host that the PANELS calls reach, and the scope in which a host's
// module code runs. Inside velko_core only: the modules reach a host
// through the PANELS table alone.
#pragma once

#include <utility>

#include "core/host.h"

namespace velko {

// The host that the PANELS calls reach: the newest Host alive, or, while a
// Host runs module code, that Host. The modules keep their own state in
// globals too, so hosts run on one thread at a time (the live preview's
// clock and requests hold one lock).
extern Host* current_host;

// While a host runs module code, the PANELS calls reach it; afterwards the
// host in effect before.
class PanelsScope {
public:
    explicit PanelsScope(Host* host) : previous_(std::exchange(current_host, host)) {}
    ~PanelsScope() { current_host = previous_; }
    PanelsScope(const PanelsScope&) = delete;
    PanelsScope& operator=(const PanelsScope&) = delete;

private:
    Host* previous_;
};

} // namespace velko
