// What every front end of the host flies: the modules (each opened once),
// one Host, the panel laid out on it, the light its pictures are drawn in
// and the log of the events raised. panelhost's commands, the script
// runner, the live preview and the bench each drive one; a script's
// commands run through run().
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "core/host.h"
#include "draw/render.h"
#include "panel/layout.h"
#include "script/script.h"

namespace velko {

// An event the host raised, numbered 1, 2, ... in the order raised.
struct LoggedEvent {
    uint64_t number = 0;
    EventRecord event;
};

// Every module beside the program (its .gau files), in name order: what
// the commands load when none is named.
std::vector<std::string> program_modules();

// Where the pictures of `frame` lines go, with how long each shows.
using FrameSink = std::function<void(const Image& frame, uint32_t delay_ms)>;

// The output of a run, handed over whenever it passes a megabyte (the
// script runner writes it out and clears it).
using OutputFlush = std::function<void(std::string& out)>;

class Simulation {
public:
    // `events_kept`: how many of the latest events the log keeps for a
    // viewer (the live preview's page), listed or not; 0 keeps only those
    // that the `events` command has not listed yet.
    explicit Simulation(size_t events_kept = 0);
    // Opens its modules through `modules`, which outlives it (one cache
    // shared by many runs: the tests, the fuzzer).
    explicit Simulation(ModuleCache& modules, size_t events_kept = 0);
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    // Opens each module (a path, see resolve_module_path) and loads it into
    // the host, in order. Throws Error.
    void load_modules(const std::vector<std::string>& paths);
    // How panel files are taken in: by load_panel and by the scripts' `load`
    // and `panel` lines (the gauges folders; strictly or not).
    void set_loading(const PanelLoading& loading) { loading_ = loading; }
    const PanelLoading& loading() const { return loading_; }
    // What a panel file passes over goes here ("FILE:LINE: warning: ..."),
    // in line order; by default to stderr, grouped by kind (every line with
    // the loading's `verbose`: common/warnings.h).
    void on_warning(std::function<void(const PanelWarning&)> warn) { warn_ = std::move(warn); }
    // Reads a panel configuration (Error::BAD_INPUT when it cannot, or read
    // strictly when it passes anything over), loads the modules it names and
    // lays out its windows (Error for a main window that cannot be drawn);
    // the main window.
    const WindowLayout& load_panel(const std::string& path);
    // A configuration read and its modules opened already (a `panel` line).
    const WindowLayout& load_panel(PanelFile& file, const PanelLoading& loading);
    // The summary of the panel file laid out last, over all its windows
    // ("FILE: 11 of 14 gauges drawn, 3 placeholders: ...", common/warnings.h);
    // "" when no panel file is. A command prints it once, at its end.
    std::string panel_summary() const;
    void print_panel_summary() const;
    // A panel laid out another way (the live preview's grid of gauges).
    const WindowLayout& set_panel(WindowLayout panel);

    // Reads a script against what is loaded and laid out so far. Throws
    // Error(name, LINE, reason, Error::BAD_INPUT).
    Script read(const std::string& bytes, const std::string& name = "");
    // Runs the commands in order, appending their answers to `out` (handed
    // to `flush` whenever it passes a megabyte). A command that fails throws
    // Error(script.name, its line, reason) with the exit status of the fault
    // (1); `out` then holds the answers before it.
    void run(const Script& script, std::string& out, const OutputFlush& flush = {});
    // Script text (a line or more), read and run: its answers.
    std::string run(const std::string& line);

    // `frame` lines draw the panel at `scale` and hand the picture to
    // `sink`; without a sink they are only counted.
    void on_frame(FrameSink sink, double scale);
    // An `update` that takes more than a second shows a bar on stderr (for
    // a terminal: panelhost run).
    void show_update_progress(bool on) { update_progress_ = on; }

    // The flight log the last `replay` command loaded (nullptr: none); the
    // scripts read later know it, so `play` and `seek` need no `replay` of
    // their own.
    FlightReplay* flight() const { return flight_.get(); }

    Host& host() { return host_; }
    const Host& host() const { return host_; }
    ModuleCache& modules() { return modules_; }
    // The main window, and every window (the main one first).
    const WindowLayout* panel() const { return panels_ ? &panels_->main() : nullptr; }
    const PanelLayout* panels() const { return panels_ ? &*panels_ : nullptr; }
    Light light() const { return light_; }
    void set_light(Light light) { light_ = light; }

    // Takes the host's new events into the log.
    void log_events();
    // The log, the host's new events taken in first.
    const std::deque<LoggedEvent>& events();
    uint64_t events_logged() const { return events_logged_; } // the number of the latest, 0 before any
    // The `events` command lists the events logged after this call (the
    // live preview: those of a scenario).
    void list_events_from_now();

private:
    void run(const Command& command, std::string& out);
    void run_on_panel(const Command& command, std::string& out);
    void run_flight(const Command& command, std::string& out);
    GaugeState& gauge(const Command& command);

    std::unique_ptr<ModuleCache> own_modules_;
    ModuleCache& modules_;
    Host host_;
    std::optional<PanelLayout> panels_;
    std::shared_ptr<const PanelConfig> config_; // of the panels
    PanelLoading loading_;
    std::function<void(const PanelWarning&)> warn_;
    Light light_ = Light::day;
    std::deque<LoggedEvent> log_;
    uint64_t events_logged_ = 0;
    uint64_t events_listed_ = 0; // `events` lists those after this number
    size_t events_kept_;
    FrameSink frame_sink_;
    double frame_scale_ = 1.0;
    uint64_t frames_ = 0;
    bool update_progress_ = false;
    std::shared_ptr<FlightReplay> flight_;
};

} // namespace velko
