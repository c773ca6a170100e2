// panelhost live SOURCE [--map MAP.toml] [--address A] [--panel FILE] [--gauges DIR]... [--strict]
//                [-o OUT.png | --frames DIR | --video OUT.mp4] [--record LOG.csv]
//                [--seconds S] [--fps N] [--scale X]
// A live source (a running simulator, lines over UDP) flown on the panel at
// 18 host updates a second of wall time, the panel drawn every 18 / N
// updates into an animated PNG, a folder of PNGs or a video, the session
// recorded as a flight log, until --seconds S have passed or Ctrl-C (or
// SIGTERM) stops it: the files are then finished and renamed into place.
// Native builds only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "feed/live_source.h"
#include "panel/panel_modules.h"

namespace velko {

constexpr int LIVE_MAX_FPS = 18; // a frame every host update
constexpr double LIVE_MAX_SECONDS = 7.0 * 24 * 3600; // a week

struct LiveOptions {
    std::string source; // flightgear, flightgear:HOST:PORT or udp:PORT (feed::open_source)
    std::string mapping; // "": the source's built-in mapping
    std::string address = "127.0.0.1"; // what udp:PORT binds
    std::string panel; // "": as serve finds it (panel/panel.cfg)
    PanelLoading loading;
    bool overwrite = false; // --overwrite: the frames of an earlier run in --frames DIR removed first
    std::string out, frames_dir, video; // at most one (the options reader sees to it)
    std::string record; // --record LOG.csv; "": none
    std::optional<double> seconds; // none: until Ctrl-C
    std::optional<int> fps; // 1 to 18; default 2, a video 18
    std::optional<double> scale; // default 0.5, a video 1
};

// Opens the source and runs. Returns 0 when done (stopped by --seconds or a
// signal). Throws Error: Error::BAD_INPUT for a source that cannot be
// opened, a mapping or panel file that cannot be read, an output that is an
// input; Error::FAILED for a file that cannot be written and an ffmpeg that
// is missing or fails.
int live_command(const LiveOptions& options);

// The same on a source already open (`options.source` names it in the
// output line).
int live_command(const LiveOptions& options, std::unique_ptr<feed::LiveSource> source);

} // namespace velko
