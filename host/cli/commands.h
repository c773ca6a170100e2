// panelhost's commands that draw and run (run, render, render --panel,
// sheet, animate), each given its options as the command line read them
// (host/cli/panelhost.cpp reads them). Each returns its exit status (0, or
// 1 when its output could not be written) and throws Error when it fails;
// panelhost prints the error and exits with its status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gauge_host.h"
#include "panel/panel_modules.h"

namespace velko {

// A host variable set from the command line: --set TOKEN=VALUE or
// --set name=value (script/settings.h), in host units.
struct Setting {
    UINT32 token = 0;
    double value = 0.0;
    bool no_data = false; // marked without data, the value left as it stands
};

// Every command that reads panel files (render --panel, sheet, animate, run,
// serve, bench) also takes --gauges DIR (again for each), --strict and
// --resolution 640|1024 into a PanelLoading.

// panelhost run SCRIPT: the answers on stdout.
struct RunOptions {
    std::string script;
    PanelLoading loading; // of the script's `load` and `panel` lines
};
int run_command(const RunOptions& options);

// panelhost render GAUGE -o OUT.png [--module M]... | render --panel FILE -o OUT.png
// [--window ID | --screen WxH [--all-windows]] [--scale S], both [--set TOKEN=VALUE|name=value]... [--night] [--update N].
struct RenderOptions {
    std::string gauge; // one gauge; "" for the panel
    std::string panel; // the panel configuration; "" for one gauge
    std::string window; // the window to draw (number, ident or title); "": the main one
    int screen_width = 0, screen_height = 0; // --screen: every window on a screen of this size; 0: none
    bool all_windows = false; // on the screen, the hidden windows too
    PanelLoading loading; // of the panel file, and of the modules --module names (its folders)
    std::string out;
    std::vector<std::string> modules; // for a gauge; none: every .gau beside the program
    std::vector<Setting> settings;
    bool night = false;
    uint64_t updates = 1;
    double scale = 1.0; // output pixels per panel pixel
};
int render_command(const RenderOptions& options);

// panelhost sheet --panel FILE -o OUT.png [--scale S]: the contact sheet.
struct SheetOptions {
    std::string panel;
    PanelLoading loading;
    std::string out;
    double scale = 0.5;
};
int sheet_command(const SheetOptions& options);

// panelhost animate SCRIPT [-o OUT.png] [--frames DIR] [--scale S].
struct AnimateOptions {
    std::string script;
    PanelLoading loading; // of the script's `load` and `panel` lines
    std::string out; // the animated PNG; "" for none
    std::string frames_dir; // DIR/frame-NNN.png; "" for none
    bool overwrite = false; // --overwrite: the frames of an earlier run in DIR removed first
    double scale = 0.5;
};
int animate_command(const AnimateOptions& options);

// Readies DIR for frames named "frame-" and `digits` digits ".png": made
// when it is not there, checked that a frame can be written in it. Frames
// of an earlier run in it are refused (Error::BAD_INPUT) unless `overwrite`,
// which removes them: only regular files of that name that are PNG files,
// never anything else in it.
void prepare_frames_folder(const std::string& dir, int digits, bool overwrite);

// The progress of a command that writes frames, on stderr: "animate
// [####....] 12/40 frames", redrawn on a terminal, a line every tenth of the
// way into a file.
void show_progress(const char* command, size_t done, size_t total);

// What a command wrote, one JSON line on stdout in the form of run's answers:
// {"COMMAND":WHAT,"file":PATH} ({"render":"Velkoairspeed","file":"a.png"}),
// and for a folder of frames {"COMMAND":WHAT,"folder":DIR,"frames":N}.
// `what` is JSON already (json::string of a name, or "\"window\",\"window\":3");
// `frames`, when given, follows a file too (an animation's frame count).
// Prints the line and flushes stdout: 0, or 1 when stdout cannot take it.
int print_written(const std::string& command, const std::string& what, const std::string& path, bool folder = false,
                  std::optional<uint64_t> frames = std::nullopt);

} // namespace velko
