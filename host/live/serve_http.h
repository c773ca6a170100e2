// panelhost serve: the live preview on a local web server (native builds).
#pragma once

#include <string>
#include <vector>

namespace velko {

// Bad command-line usage of serve: exit status 2.
struct ServeUsage {
    std::string message;
};

// panelhost serve [--port N] [--address A] [--panel FILE | --module M...]
//                 [--replay LOG.csv [--map MAP.toml]]
// Runs until the process is stopped. Throws ServeUsage, PanelError,
// HostError and Error (a flight log or mapping it cannot read).
int serve_command(const std::vector<std::string>& args);

} // namespace velko
