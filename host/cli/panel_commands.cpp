// The whole-panel command lines.
#include "cli/panel_commands.h"

#include <cmath>
#include <cstdio>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "draw/apng.h"
#include "core/host.h"
#include "panel/panel.h"
#include "script/script.h"
#include "script/settings.h"
#include "common/error.h"
#include "panel/sheet.h"

namespace velko {

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be private to this file. The text ends in a newline because usage() prints
// it last and adds none.
const char* const PANEL_USAGE =
    "  panelhost render --panel FILE -o OUT.png [--set TOKEN=VALUE|name=value]... [--night] [--update N] [--scale S]\n"
    "      lays out the panel configuration, sets the host variables, runs N updates\n"
    "      (default 1) and draws the panel, S output pixels per panel pixel (default 1)\n"
    "  panelhost sheet --panel FILE -o OUT.png [--scale S]\n"
    "      a contact sheet: every gauge by day, at night, unpowered, with each failure,\n"
    "      and its mouse areas (state pictures at S, default 0.5)\n"
    "  panelhost animate SCRIPT [-o OUT.png] [--frames DIR] [--scale S]\n"
    "      runs the script; its 'frame' lines become an animated PNG and/or DIR/frame-NNN.png\n"
    "      (frames at S, default 0.5)\n";

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
// The message for a bad --scale spells this limit out as 16, so the two must change together.
constexpr double MAX_SCALE = 16.0;
constexpr int PROGRESS_WIDTH = 40; // characters of the progress bar

// Thrown for a mistake on the command line and caught only in guarded(), so whatever throws it has
// to run inside a guarded body.
struct Usage {
    std::string message;
};

struct Options {
    // An empty string means the option was not given, so the commands treat --panel "" as a
    // missing panel.
    std::string panel, out, frames_dir, script;
    std::vector<std::pair<UINT32, double>> settings;
    bool night = false;
    uint64_t updates = 1;
    // Left empty when not given, because the default differs: 1.0 for render, 0.5 for sheet and
    // animate.
    std::optional<double> scale;
};

// Reads the options a command allows (the letters of `allowed`: p panel,
// o out, s set, n night, u update, c scale, f frames, a script argument).
Options read_options(const std::vector<std::string>& args, const std::string& allowed)
{
    // Arguments are taken left to right. A repeated --panel, -o, --frames, --update or --scale
    // keeps its last value, while each --set is added to the list.
    Options o;
    // Called before the value is fetched, so an option that belongs to another command is reported
    // as such even when its value is missing too.
    auto allow = [&](char what, const std::string& arg) {
        if (allowed.find(what) == std::string::npos) {
            throw Usage{"option '" + arg + "' is not for this command"};
        }
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves i on to the value, whatever it looks like: "-o --night" writes to a file named
        // "--night". arg stays bound to the option itself, so messages still name the option.
        auto next = [&]() -> std::string {
            if (i + 1 >= args.size()) {
                throw Usage{arg + " needs a value"};
            }
            return args[++i];
        };
        if (arg == "--panel") {
            allow('p', arg);
            o.panel = next();
        } else if (arg == "-o") {
            allow('o', arg);
            o.out = next();
        } else if (arg == "--frames") {
            allow('f', arg);
            o.frames_dir = next();
        } else if (arg == "--set") {
            allow('s', arg);
            try {
                const HostSetting setting = parse_set_option(next());
                o.settings.emplace_back(setting.token, setting.value);
            } catch (const Error& e) {
                // A bad setting becomes a usage error. The Usage that next() throws for a missing
                // value is no Error and passes this handler untouched.
                throw Usage{e.message()};
            }
        } else if (arg == "--night") {
            allow('n', arg);
            o.night = true;
        } else if (arg == "--update") {
            allow('u', arg);
            const std::string count = next();
            auto n = parse_whole(count, 0, UINT32_MAX);
            if (!n) {
                throw Usage{"bad --update '" + count + "'"};
            }
            o.updates = uint64_t(*n);
        } else if (arg == "--scale") {
            allow('c', arg);
            const std::string text = next();
            auto s = parse_value(text);
            // Written as !(> 0) so that NaN is refused along with 0 and negative numbers. 16
            // passes, 16.5 does not.
            if (!s || !(*s > 0.0) || *s > MAX_SCALE) {
                throw Usage{"bad --scale '" + text + "' (above 0, at most 16)"};
            }
            o.scale = *s;
        } else if (!arg.empty() && arg[0] == '-') {
            // Known options were all matched above, so anything else with a leading dash ends
            // here, a lone "-" included.
            throw Usage{"unknown option '" + arg + "'"};
        } else if (allowed.find('a') != std::string::npos && o.script.empty()) {
            // Only the first bare argument can be the script; once it is set, a second one falls
            // through to the error below.
            o.script = arg;
        } else {
            throw Usage{"extra argument '" + arg + "'"};
        }
    }
    return o;
}

// Reads the configuration, loads its modules and lays it out.
Panel load_panel(const std::string& path, Host& host, ModuleCache& modules)
{
    // Placing the panel comes last because place_panel works from the host, which must have the
    // modules loaded by then. The modules stay with the caller's cache, so callers declare the
    // cache before the Host and it is destroyed after it.
    const PanelConfig config = read_panel_config(path);
    for (const std::string& module_path : panel_module_paths(config)) {
        std::string error;
        const LoadedModule* module = modules.open(module_path, error);
        if (module == nullptr) {
            // A module that cannot be opened ends in status 1 through guarded(), unlike a
            // PanelError, which ends in 2.
            throw HostError(error);
        }
        host.load(*module);
    }
    return place_panel(config, host);
}

int usage(const std::string& message)
{
    std::fprintf(stderr, "panelhost: %s\nusage:\n%s", message.c_str(), PANEL_USAGE);
    return EXIT_USAGE;
}

// Runs a command's body and turns the three exception types below into a message and an exit
// status; other types pass through to the caller. The bodies are lambdas with no declared return
// type, so each of their returns must be an int.
template <typename Body> int guarded(Body body)
{
    try {
        return body();
    } catch (const Usage& e) {
        return usage(e.message);
    } catch (const PanelError& e) {
        std::fprintf(stderr, "%s\n", e.text().c_str());
        return EXIT_USAGE;
    } catch (const HostError& e) {
        std::fprintf(stderr, "panelhost: %s\n", e.what());
        return EXIT_FAILED;
    }
}

} // namespace

// Asks about stderr, where the bar goes, so redirecting stdout does not change how progress is
// drawn.
bool stderr_is_terminal()
{
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

// On a terminal the bar is redrawn in place; into a log it is written a
// line at a time, at every tenth of the way.
void show_progress(const char* command, size_t done, size_t total)
{
    // With 3 of 8 frames done this is 3 * 40 / 8 = 15 marks, the other 25 places being dots. done
    // must stay within total for the dots to have a valid length.
    const int filled = total == 0 ? PROGRESS_WIDTH : int(done * PROGRESS_WIDTH / total);
    // Asked once, on the first call, and kept for the rest of the process.
    static const bool terminal = stderr_is_terminal();
    if (!terminal) {
        const size_t tenth = total == 0 ? 10 : done * 10 / total;
        // For 25 frames, frame 3 reaches tenth 1 (30 / 25) from 0 (20 / 25) and is written; frame
        // 4 is still at 1 (40 / 25) and is skipped.
        const size_t before = total == 0 || done == 0 ? size_t(-1) : (done - 1) * 10 / total;
        if (done != 0 && tenth == before) {
            return;
        }
    }
    std::fprintf(stderr, "%s%s [%s%s] %zu/%zu frames%s", terminal ? "\r" : "", command,
                 std::string(size_t(filled), '#').c_str(), std::string(size_t(PROGRESS_WIDTH - filled), '.').c_str(),
                 done, total, terminal ? "" : "\n");
    std::fflush(stderr);
}

int panel_render_command(const std::vector<std::string>& args)
{
    return guarded([&] {
        const Options o = read_options(args, "posnuc");
        if (o.panel.empty() || o.out.empty()) {
            throw Usage{"render --panel needs FILE and -o OUT.png"};
        }
        ModuleCache modules;
        Host host;
        const Panel panel = load_panel(o.panel, host, modules);
        // Set before the updates, so that the updates run with these values in place.
        for (const auto& [token, value] : o.settings) {
            host.set_variable(token, value);
        }
        host.update(o.updates);
        write_png(render_panel(panel, o.night ? Light::night : Light::day, o.scale.value_or(1.0)), o.out);
        return 0;
    });
}

int sheet_command(const std::vector<std::string>& args)
{
    return guarded([&] {
        const Options o = read_options(args, "poc");
        if (o.panel.empty() || o.out.empty()) {
            throw Usage{"sheet needs --panel FILE and -o OUT.png"};
        }
        ModuleCache modules;
        Host host;
        const Panel panel = load_panel(o.panel, host, modules);
        write_png(contact_sheet(host, panel, o.scale.value_or(0.5)), o.out);
        return 0;
    });
}

int animate_command(const std::vector<std::string>& args)
{
    return guarded([&] {
        // There is no panel letter: the script's own commands decide what is loaded.
        const Options o = read_options(args, "ofca");
        if (o.script.empty()) {
            throw Usage{"animate needs a SCRIPT"};
        }
        if (o.out.empty() && o.frames_dir.empty()) {
            throw Usage{"animate needs -o OUT.png or --frames DIR"};
        }
        // Binary mode keeps the bytes as they are in the file, with no line-end translation on
        // Windows.
        std::ifstream file(o.script, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "%s:0: cannot read the script\n", o.script.c_str());
            return EXIT_USAGE;
        }
        // The extra parentheses around the first iterator keep this from being read as a function
        // declaration.
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ModuleCache modules;
        std::vector<Command> commands;
        try {
            // Parsing and running share this one module cache, so it has to live until
            // run_commands is done.
            commands = parse_script(bytes, modules);
        } catch (const ScriptError& e) {
            std::fprintf(stderr, "%s:%d: %s\n", o.script.c_str(), e.line, e.message.c_str());
            return EXIT_USAGE;
        }
        size_t total = 0;
        for (const Command& c : commands) {
            total += c.op == Op::frame;
        }
        if (total == 0) {
            std::fprintf(stderr, "%s:0: the script has no 'frame' line\n", o.script.c_str());
            return EXIT_USAGE;
        }
        if (!o.frames_dir.empty()) {
            std::error_code error;
            std::filesystem::create_directories(o.frames_dir, error);
        }
        AnimationWriter animation;
        size_t done = 0;
        RunOptions options;
        options.frame_scale = o.scale.value_or(0.5);
        // The callback holds references to the locals here, so it may be called only while this
        // body runs.
        options.frame = [&](const Image& frame, uint32_t delay_ms) {
            if (!o.out.empty()) {
                animation.add(frame, delay_ms);
            }
            if (!o.frames_dir.empty()) {
                char name[32];
                // 32 bytes hold even a 20-digit number: 6 characters before it, 4 after it and the
                // closing zero make 31.
                std::snprintf(name, sizeof name, "frame-%03zu.png", done);
                write_png(frame, o.frames_dir + "/" + name);
            }
            show_progress("animate", ++done, total);
        };
        std::string out;
        Host host;
        show_progress("animate", 0, total);
        try {
            run_commands(commands, host, modules, out, [](std::string& text) { text.clear(); }, options);
        } catch (const HostError& e) {
            // The leading newline leaves the progress bar's line, which has none of its own on a
            // terminal.
            std::fprintf(stderr, "\n%s:%s\n", o.script.c_str(), e.what());
            return EXIT_FAILED;
        }
        if (stderr_is_terminal()) {
            std::fputc('\n', stderr);
        }
        if (!o.out.empty()) {
            animation.write(o.out);
        }
        return 0;
    });
}

} // namespace velko
