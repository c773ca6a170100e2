// The script language of panelhost: reading a script, every line checked
// before anything runs. A Simulation (script/simulation.h) runs it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "core/host.h"
#include "core/module.h"
#include "panel/layout.h"
#include "draw/render.h"

namespace velko {

class FlightReplay; // script/flight_replay.h, native builds

// The most updates one `update N` (or --update N) runs: at 18 a second, 1.76
// years of the host's time; the switch panel takes a few minutes for them.
constexpr uint64_t MAX_UPDATES = 1000000000;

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
    std::string module_path; // load: the module file, found while checking
    // The whole panel: `panel FILE [strict]` (its configuration, read and its
    // modules opened while checking), and render, click, hover and show on
    // it; `window ID` names one of its windows (the main one for `panel`).
    bool on_panel = false;
    std::shared_ptr<PanelFile> panel_file;
    PanelLoading loading; // panel: strict or not, the gauges folders, the resolution
    std::optional<int> window; // render, click, hover on `window ID`: its number
    double scale = 1.0; // render panel: output pixels per panel pixel
    uint32_t delay_ms = 0; // frame: how long the frame shows
    // `replay LOG [MAP]` (the log, read while checking) and the `play` and
    // `seek` after it; `value` holds their seconds.
    std::shared_ptr<FlightReplay> flight;
};

// What a script is read against: the file it came from (named in its
// errors; "" for text without one), the gauges already loaded (known from
// the first line on), whether a panel is laid out already (the word `panel`
// then needs no `panel` line before it) and its configuration (the windows
// `window ID` names), and how `panel` lines take their files in (modules
// named without a path are looked for in `panels.gauge_folders` first, also
// by `load` lines; the word `strict` reads one file strictly), and the flight
// log a `replay` read before has loaded (`play` and `seek` then need no
// `replay` line before them).
struct ScriptContext {
    std::string name;
    std::vector<std::string> gauges;
    bool panel = false;
    std::shared_ptr<const PanelConfig> panel_config;
    PanelLoading panels;
    std::shared_ptr<FlightReplay> flight = {};
};

// A script read: its file and its commands.
struct Script {
    std::string name;
    std::vector<Command> commands;
};

// Reads a whole script. Gauge names are checked against the modules that
// the script's earlier `load` and `panel` lines name, which are opened for
// that; after a `load` whose module cannot be opened no more names are
// checked (the run stops at that line). A malformed line, and a panel file
// that cannot be read (or read strictly, passes anything over), throw
// Error(context.name, LINE, reason, Error::BAD_INPUT).
std::vector<Command> parse_script(const std::string& bytes, ModuleCache& modules, const ScriptContext& context = {});

// The bytes of a script file (common/files.h): Error(path, "no such file",
// Error::BAD_INPUT) when it is not there, the system's reason when it cannot
// be read, Error(path, "not a file (a folder)") and the like for what is not
// a regular file or is beyond 4 MiB.
std::string read_script_file(const std::string& path);

// Whether stderr is a terminal (where progress bars are drawn in place).
bool stderr_is_terminal();

} // namespace velko
