// panelhost serve: the live preview on a local web server (native builds).
#pragma once

#include <string>
#include <vector>

namespace velko {

// Bad command-line usage of serve: exit status 2.
struct ServeUsage {
    std::string message;
};

// panelhost serve [--port N] [--address A] [--module M]...
// Runs until the process is stopped. Throws ServeUsage and HostError.
int serve_command(const std::vector<std::string>& args);

} // namespace velko
