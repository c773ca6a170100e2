// panelhost serve: the live preview on a local web server (native builds).
#pragma once

#include <string>
#include <vector>

#include "panel/panel_modules.h"

namespace velko {

// panelhost serve [--port N] [--address A] [--host-name NAME]... [--panel FILE | --module M...]
//                 [--replay LOG.csv | --live SOURCE [--record LOG.csv]] [--map MAP.toml] [--edit]:
// the panel file, else the modules (names as `load` takes them) in a grid;
// neither: the default panel file (default_live_panel), else every module
// beside the program. With a flight log, the preview plays it; with a live
// source (feed::open_source's text; a UDP source binds to `address`), it
// flies it.
struct ServeOptions {
    std::string address = "127.0.0.1";
    int port = 8018; // 0: a free port
    std::vector<std::string> host_names; // more names requests may carry as their Host
    std::string panel;
    std::vector<std::string> modules;
    PanelLoading loading; // of the panel file; its folders serve --module too
    std::string replay_log; // "": none
    std::string live; // "": none
    std::string mapping; // laid over the log's or the source's built-in mapping; "": none
    bool edit = false; // --edit: the layout mode, saving the panel file (needs a panel file)
    // --record LOG.csv (with a live source): the session recorded as a plain
    // flight log (live/flight_recorder.h), finished when Ctrl-C or SIGTERM
    // stops the preview; "": none.
    std::string record;
};

// Runs until the process is stopped. Throws Error.
int serve_command(const ServeOptions& options);

} // namespace velko
