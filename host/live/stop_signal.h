// SIGINT (Ctrl-C) and SIGTERM as a request to stop: while a StopOnSignal
// stands, either sets a flag that the run looks at, and the run ends as it
// would at its end, its files finished and renamed into place (`panelhost
// live`, a preview that records). The safe writer then installs no handler
// of its own for them (common/output_file.h); the handling before is put
// back when it goes.
#pragma once

#include <csignal>

namespace velko {

class StopOnSignal {
public:
    StopOnSignal();
    ~StopOnSignal();
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;

    // Whether a signal came since this one was made.
    static bool requested();

private:
    struct sigaction before_[2] = {};
};

} // namespace velko
