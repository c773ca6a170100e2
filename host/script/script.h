// The script language of panelhost: reading a script (every line checked
// before anything runs) and running it, with one JSON object a line of output.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/module.h"
#include "panel/panel.h"
#include "draw/render.h"

namespace velko {

class FlightReplay; // script/flight_replay.h, native builds

// A line that is not a command: the script is refused with exit status 2.
struct ScriptError {
    int line; // 0: the file as a whole
    std::string message;
};

// Numbers of the script: decimal (sign, fraction, exponent), 0x-hex, nan,
// inf, -inf. Whole numbers must be whole and lie within [min, max].
std::optional<double> parse_value(const std::string& text);
std::optional<int64_t> parse_whole(const std::string& text, int64_t min, int64_t max);

// The words of one script line, as the reader sees them: the text before a
// '#' split at spaces and tabs.
std::vector<std::string> script_words(std::string line);

// Modules opened once per path: while a script is checked (for its gauge
// names) and again when its `load` runs.
class ModuleCache {
public:
    // The module, or nullptr with the reason in `error`.
    const LoadedModule* open(const std::string& path, std::string& error);

private:
    std::map<std::string, std::unique_ptr<LoadedModule>> modules_;
    std::map<std::string, std::string> errors_;
};

enum class Op { load, set, fail, light, update, service, call, click, hover, show, events, render, panel, frame, variables, replay, play, seek };

struct Command {
    Op op = Op::events;
    int line = 0;
    std::string text; // load: the module as written; render: the file
    std::string gauge; // as written
    UINT32 number = 0; // set: token; fail: key; call: argument
    double value = 0.0; // set
    bool on = false; // fail
    Light light = Light::day;
    uint64_t count = 1; // update
    SINT32 service_id = 0;
    Routine routine = Routine::query;
    bool has_arg = false;
    SINT32 x = 0, y = 0;
    Button button = Button::left;
    // The whole panel: `panel FILE` (its configuration, read while checking),
    // and render, click, hover and show on it.
    bool on_panel = false;
    std::shared_ptr<const PanelConfig> panel_config;
    double scale = 1.0; // render panel: output pixels per panel pixel
    uint32_t delay_ms = 0; // frame: how long the frame shows
    // `replay LOG [MAP]` (the log, read while checking) and the `play` and
    // `seek` after it; `value` holds their seconds.
    std::shared_ptr<FlightReplay> flight;
};

// Reads a whole script. Gauge names are checked against the modules that
// the script's earlier `load` lines name, which are opened for that; after a
// `load` whose module cannot be opened no more names are checked (the run
// stops at that line). `loaded_gauges` names gauges already in the panel
// (the live preview's scenario box), known from the first line on.
// Throws ScriptError.
std::vector<Command> parse_script(const std::string& bytes, ModuleCache& modules,
                                  const std::vector<std::string>& loaded_gauges = {});

// Runs checked commands, writing the output lines to `out`.
// Throws HostError (with "LINE: " before the message) when a command fails.
void run_commands(const std::vector<Command>& commands, Host& host, ModuleCache& modules, std::string& out,
                  const std::function<void(std::string&)>& flush);

// What a run does with the frames of `frame` lines, and their scale.
struct RunOptions {
    std::function<void(const Image& frame, uint32_t delay_ms)> frame; // null: frames are only counted
    double frame_scale = 1.0;
};

void run_commands(const std::vector<Command>& commands, Host& host, ModuleCache& modules, std::string& out,
                  const std::function<void(std::string&)>& flush, const RunOptions& options);

// The JSON line of `show`.
std::string show_line(const GaugeState& gauge);

// panelhost run FILE: exit status 0, 1 (a command failed) or 2 (a malformed script).
int run_script_file(const std::string& path);

} // namespace velko
