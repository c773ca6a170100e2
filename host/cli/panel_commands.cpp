// The whole-panel command lines.
#include "cli/panel_commands.h"

#include <algorithm>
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
#include "panel/screen.h"
#include "script/script.h"
#include "panel/sheet.h"

namespace velko {

const char* const PANEL_USAGE =
    "  panelhost render --panel FILE -o OUT.png [--window N|IDENT|TITLE | --screen WxH [--all-windows]]\n"
    "                   [--set TOKEN=VALUE]... [--night] [--update N] [--scale S]\n"
    "      lays out the panel configuration, sets the host variables, runs N updates\n"
    "      (default 1) and draws its main window (or the one --window names), S output\n"
    "      pixels per panel pixel (default 1); --screen draws a screen of W x H pixels\n"
    "      with every window the host shows at the start where it shows it (--all-windows:\n"
    "      the hidden ones too)\n"
    "  panelhost sheet --panel FILE -o OUT.png [--scale S]\n"
    "      a contact sheet: every gauge of every window by day, at night, unpowered, with\n"
    "      each failure, and its mouse areas (state pictures at S, default 0.5)\n"
    "  panelhost animate SCRIPT [-o OUT.png] [--frames DIR] [--scale S]\n"
    "      runs the script; its 'frame' lines become an animated PNG and/or DIR/frame-NNN.png\n"
    "      (frames at S, default 0.5)\n"
    "  panel files (render --panel, sheet, animate, run, serve, bench) also take:\n"
    "      --gauges DIR   look for modules in DIR first (repeatable; then the simulator's\n"
    "                     Gauges folder of a file at SIM/Aircraft/NAME/panel/, then beside\n"
    "                     panelhost)\n"
    "      --strict       refuse what would be passed over with a warning (status 2)\n"
    "      --resolution 640|1024   1024: the windows' file_1024 backgrounds\n";

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr double MAX_SCALE = 16.0;
constexpr int PROGRESS_WIDTH = 40; // characters of the progress bar

struct Usage {
    std::string message;
};

struct Options {
    std::string panel, out, frames_dir, script, window;
    std::optional<std::pair<int, int>> screen;
    bool all_windows = false;
    std::vector<std::pair<UINT32, double>> settings;
    bool night = false;
    uint64_t updates = 1;
    std::optional<double> scale;
    PanelLoading loading;
};

// Reads the options a command allows (the letters of `allowed`: p panel,
// o out, s set, n night, u update, c scale, f frames, a script argument,
// l the panel file's loading: --gauges, --strict, --resolution; w --window,
// --screen, --all-windows).
Options read_options(const std::vector<std::string>& args, const std::string& allowed)
{
    Options o;
    auto allow = [&](char what, const std::string& arg) {
        if (allowed.find(what) == std::string::npos) {
            throw Usage{"option '" + arg + "' is not for this command"};
        }
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= args.size()) {
                throw Usage{arg + " needs a value"};
            }
            return args[++i];
        };
        if (arg == "--panel") {
            allow('p', arg);
            o.panel = next();
        } else if (arg == "--strict") {
            allow('l', arg);
            o.loading.strict = true;
        } else if (arg == "--gauges") {
            allow('l', arg);
            o.loading.gauge_folders.push_back(next());
        } else if (arg == "--resolution") {
            allow('l', arg);
            const std::string text = next();
            if (text != "640" && text != "1024") {
                throw Usage{"bad --resolution '" + text + "' (640 or 1024)"};
            }
            o.loading.resolution_1024 = text == "1024";
        } else if (arg == "--window") {
            allow('w', arg);
            o.window = next();
        } else if (arg == "--screen") {
            allow('w', arg);
            const std::string text = next();
            const size_t x = text.find_first_of("xX");
            auto w = x == std::string::npos ? std::nullopt : parse_whole(text.substr(0, x), 1, MAX_PANEL_SIDE);
            auto h = x == std::string::npos ? std::nullopt : parse_whole(text.substr(x + 1), 1, MAX_PANEL_SIDE);
            if (!w || !h) {
                throw Usage{"bad --screen '" + text + "' (WxH, pixels, 1 to " + std::to_string(MAX_PANEL_SIDE) + ")"};
            }
            o.screen = std::make_pair(int(*w), int(*h));
        } else if (arg == "--all-windows") {
            allow('w', arg);
            o.all_windows = true;
        } else if (arg == "-o") {
            allow('o', arg);
            o.out = next();
        } else if (arg == "--frames") {
            allow('f', arg);
            o.frames_dir = next();
        } else if (arg == "--set") {
            allow('s', arg);
            const std::string setting = next();
            const size_t equals = setting.find('=');
            auto token = equals == std::string::npos ? std::nullopt : parse_whole(setting.substr(0, equals), 0, UINT32_MAX);
            auto value = equals == std::string::npos ? std::nullopt : parse_value(setting.substr(equals + 1));
            if (!token || !value) {
                throw Usage{"bad --set '" + setting + "' (TOKEN=VALUE)"};
            }
            o.settings.emplace_back(UINT32(*token), *value);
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
            if (!s || !(*s > 0.0) || *s > MAX_SCALE) {
                throw Usage{"bad --scale '" + text + "' (above 0, at most 16)"};
            }
            o.scale = *s;
        } else if (!arg.empty() && arg[0] == '-') {
            throw Usage{"unknown option '" + arg + "'"};
        } else if (allowed.find('a') != std::string::npos && o.script.empty()) {
            o.script = arg;
        } else {
            throw Usage{"extra argument '" + arg + "'"};
        }
    }
    return o;
}

// Reads the configuration, loads its modules and lays out its windows; the
// warnings go to stderr.
Panels load_panels(const std::string& path, Host& host, ModuleCache& modules, const PanelLoading& loading = {})
{
    PanelFile file = open_panel_file(path, loading, [&](const std::string& p, std::string& e) { return modules.open(p, e); });
    std::vector<PanelWarning> warnings = file.warnings;
    Panels panels = load_panel_file(file, host, loading, warnings);
    std::stable_sort(warnings.begin(), warnings.end(),
                     [](const PanelWarning& a, const PanelWarning& b) { return a.line < b.line; });
    for (const PanelWarning& warning : warnings) {
        std::fprintf(stderr, "%s\n", warning.text().c_str());
    }
    return panels;
}

int usage(const std::string& message)
{
    std::fprintf(stderr, "panelhost: %s\nusage:\n%s", message.c_str(), PANEL_USAGE);
    return EXIT_USAGE;
}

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
void show_progress(size_t done, size_t total)
{
    const int filled = total == 0 ? PROGRESS_WIDTH : int(done * PROGRESS_WIDTH / total);
    static const bool terminal = stderr_is_terminal();
    if (!terminal) {
        const size_t tenth = total == 0 ? 10 : done * 10 / total;
        const size_t before = total == 0 || done == 0 ? size_t(-1) : (done - 1) * 10 / total;
        if (done != 0 && tenth == before) {
            return;
        }
    }
    std::fprintf(stderr, "%sanimate [%s%s] %zu/%zu frames%s", terminal ? "\r" : "",
                 std::string(size_t(filled), '#').c_str(), std::string(size_t(PROGRESS_WIDTH - filled), '.').c_str(),
                 done, total, terminal ? "" : "\n");
    std::fflush(stderr);
}

} // namespace

int panel_render_command(const std::vector<std::string>& args)
{
    return guarded([&] {
        const Options o = read_options(args, "posnuclw");
        if (o.panel.empty() || o.out.empty()) {
            throw Usage{"render --panel needs FILE and -o OUT.png"};
        }
        if (o.screen && (!o.window.empty() || o.scale)) {
            throw Usage{"--screen draws every window at the screen's size: not with --window or --scale"};
        }
        if (o.all_windows && !o.screen) {
            throw Usage{"--all-windows goes with --screen WxH"};
        }
        ModuleCache modules;
        Host host;
        const Panels panels = load_panels(o.panel, host, modules, o.loading);
        const Panel* window = &panels.main();
        if (!o.window.empty()) {
            window = panels.find(o.window);
            if (window == nullptr) {
                std::string known;
                for (const Panel& w : panels.windows) {
                    known += (known.empty() ? "" : ", ") + std::to_string(w.number) + " " + w.name();
                }
                throw Usage{"no window '" + o.window + "' in " + o.panel + " (" + known + ")"};
            }
        }
        for (const auto& [token, value] : o.settings) {
            host.set_variable(token, value);
        }
        host.update(o.updates);
        const Light light = o.night ? Light::night : Light::day;
        if (o.screen) {
            write_png(render_screen(panels, light, o.screen->first, o.screen->second, o.all_windows), o.out);
        } else {
            write_png(render_panel(*window, light, o.scale.value_or(1.0)), o.out);
        }
        return 0;
    });
}

int sheet_command(const std::vector<std::string>& args)
{
    return guarded([&] {
        const Options o = read_options(args, "pocl");
        if (o.panel.empty() || o.out.empty()) {
            throw Usage{"sheet needs --panel FILE and -o OUT.png"};
        }
        ModuleCache modules;
        Host host;
        const Panels panels = load_panels(o.panel, host, modules, o.loading);
        write_png(contact_sheet(host, panels, o.scale.value_or(0.5)), o.out);
        return 0;
    });
}

int animate_command(const std::vector<std::string>& args)
{
    return guarded([&] {
        const Options o = read_options(args, "ofcal");
        if (o.script.empty()) {
            throw Usage{"animate needs a SCRIPT"};
        }
        if (o.out.empty() && o.frames_dir.empty()) {
            throw Usage{"animate needs -o OUT.png or --frames DIR"};
        }
        std::ifstream file(o.script, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "%s:0: cannot read the script\n", o.script.c_str());
            return EXIT_USAGE;
        }
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ModuleCache modules;
        std::vector<Command> commands;
        try {
            commands = parse_script(bytes, modules, {}, o.loading);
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
        options.frame = [&](const Image& frame, uint32_t delay_ms) {
            if (!o.out.empty()) {
                animation.add(frame, delay_ms);
            }
            if (!o.frames_dir.empty()) {
                char name[32];
                std::snprintf(name, sizeof name, "frame-%03zu.png", done);
                write_png(frame, o.frames_dir + "/" + name);
            }
            show_progress(++done, total);
        };
        std::string out;
        Host host;
        show_progress(0, total);
        try {
            run_commands(commands, host, modules, out, [](std::string& text) { text.clear(); }, options);
        } catch (const HostError& e) {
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
