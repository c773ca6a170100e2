// panelhost replay LOG.csv [--map MAP.toml] --check
// panelhost replay LOG.csv [--map MAP.toml] [--panel FILE] [--gauges DIR]... [--strict] [--resolution 640|1024]
//                  [-o OUT.png | --frames DIR | --video OUT.mp4]
//                  [--from T] [--to T] [--speed X] [--scale S] [--threads N]
// A flight log played on the panel, frame by frame: an animated PNG, a
// folder of PNGs or a video through ffmpeg, the log's clock in the top right
// corner of every frame. Native builds only.
#pragma once

#include <optional>
#include <string>

#include "panel/panel_modules.h"

namespace velko {

// Frames a second of output: the animated PNG and the frames folder show
// each frame half a second; a video has a frame for every host update at
// --speed 1.
constexpr double REPLAY_PICTURE_FPS = 2.0;
constexpr double REPLAY_VIDEO_FPS = 18.0;
constexpr double REPLAY_PICTURE_SCALE = 0.5; // default output pixels per panel pixel
constexpr double REPLAY_VIDEO_SCALE = 1.0;

struct ReplayOptions {
    std::string log;
    std::string mapping; // "": the log's built-in mapping
    std::string panel; // "": as serve finds it (panel/panel.cfg)
    PanelLoading loading; // --gauges, --strict, --resolution
    bool overwrite = false; // --overwrite: the frames of an earlier run in --frames DIR removed first
    std::string out, frames_dir, video; // at most one (the options reader sees to it); none: LOG's name with .png, here
    std::optional<double> from, to; // seconds from the log's first row
    double speed = 1.0; // seconds of log a second of output
    bool keep_gaps = false; // false: gaps between rows of more than MAX_PLAYED_GAP are passed over
    std::optional<double> scale;
    unsigned threads = 0; // --threads: threads that draw and encode the frames in all; 0: one a core
    bool check = false; // --check: the log's summary as JSON (cli/replay_check.h), no frames
};

// The name of the animated PNG written when no output is named:
// "flight.csv" -> "flight.png", in the current folder.
std::string default_replay_output(const std::string& log);

// Most seconds of log a second of output (--speed; it must be above 0).
constexpr double REPLAY_MAX_SPEED = 3600.0;
// The most threads --threads takes.
constexpr unsigned REPLAY_MAX_THREADS = 256;
// The latest time into a log that --from and --to take, in seconds.
constexpr double REPLAY_MAX_SECONDS = 1e9;

// Returns 0 when done. Throws Error: Error::BAD_INPUT for a file that is not
// a flight log, a mapping or panel file that cannot be read, times beyond
// the log; Error::FAILED for a frame that cannot be written and an ffmpeg
// that is missing or fails.
int replay_command(const ReplayOptions& options);

} // namespace velko
