// panelhost: the stand-in host on the command line.
//   panelhost run FILE
//   panelhost render GAUGE -o OUT.png [--module M]... [--set TOKEN=VALUE|name=value]... [--night] [--update N]
//   panelhost bench [--panel FILE] [--frames N] [--scale S] [--threads N]
//   panelhost render --panel FILE ..., sheet, animate (host/cli/panel_commands.h)
//   panelhost serve [--port N] [--address A] [--panel FILE | --module M...]   (native builds)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "bench/bench.h"
#include "core/host.h"
#include "core/module.h"
#include "panel/panel.h"
#include "cli/panel_commands.h"
#include "draw/render.h"
#include "script/script.h"
#include "script/settings.h"
#include "common/error.h"
#if defined(VELKO_LIVE_PREVIEW)
#include "cli/replay_command.h"
#include "live/serve_http.h"
#endif
#include "velko_version.h"

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

const char* const USAGE =
    "usage:\n"
    "  panelhost run FILE\n"
    "      runs a script of host commands; one JSON object a line on stdout\n"
    "  panelhost render GAUGE -o OUT.png [--module M]... [--set TOKEN=VALUE|name=value]... [--night] [--update N]\n"
    "      loads the modules (all .gau files beside panelhost when none is named),\n"
    "      sets the host variables, runs N panel updates (default 1) and draws the gauge\n"
    "  panelhost bench [--panel FILE] [--frames N] [--scale S] [--threads N]\n"
    "      times the gauges' logic and whole-panel frames (on the panel file's main\n"
    "      window, else the gauges at their natural sizes), moving frames on N drawing\n"
    "      threads (default: up to 4) and on one; one JSON line on stdout\n"
    "  panelhost serve [--port N] [--address A] [--panel FILE | --module M...] [--replay LOG.csv [--map MAP.toml]]\n"
    "      the live preview: serves the panel as a web page on 127.0.0.1 port 8018\n"
    "      (the panel file, by default panel/panel.cfg here or in the program's checkout;\n"
    "      without one, the modules' gauges in a grid; --port 0 picks a free port;\n"
    "      --address serves on another address; --replay plays the flight log on it,\n"
    "      with play, pause, speed and a seek bar on the page)\n"
    "  panelhost replay LOG.csv [--map MAP.toml] [--panel FILE] [-o OUT.png | --frames DIR | --video OUT.mp4]\n"
    "                  [--from T] [--to T] [--speed X] [--scale S]   (native builds)\n"
    "      plays a flight log on the panel (by default panel/panel.cfg, as serve finds it)\n"
    "      from T to T seconds of the log, X seconds of log a second of output (default 1):\n"
    "      an animated PNG (default LOG's name .png here) or DIR/frame-NNNNN.png, 2 frames\n"
    "      a second at S (default 0.5); or a video through ffmpeg, 18 frames a second at S\n"
    "      (default 1)\n"
    "  panelhost --help | --version\n"
    "exit status: 0 done, 1 a command failed, 2 bad usage or a malformed script\n";

int usage_error(const std::string& message)
{
    std::fprintf(stderr, "panelhost: %s\n%s%s", message.c_str(), USAGE, velko::PANEL_USAGE);
    return EXIT_USAGE;
}

int render_command(const std::vector<std::string>& args)
{
    std::string gauge_name, out_path;
    std::vector<std::string> module_names;
    std::vector<std::pair<UINT32, double>> settings;
    bool night = false;
    uint64_t updates = 1;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto next = [&](const char* option) -> std::string {
            if (i + 1 >= args.size()) {
                throw std::string(option) + " needs a value";
            }
            return args[++i];
        };
        if (arg == "-o") {
            out_path = next("-o");
        } else if (arg == "--module") {
            module_names.push_back(next("--module"));
        } else if (arg == "--set") {
            try {
                const velko::HostSetting setting = velko::parse_set_option(next("--set"));
                settings.emplace_back(setting.token, setting.value);
            } catch (const velko::Error& e) {
                throw std::string(e.message());
            }
        } else if (arg == "--night") {
            night = true;
        } else if (arg == "--update") {
            const std::string count = next("--update");
            auto n = velko::parse_whole(count, 0, UINT32_MAX);
            if (!n) {
                throw "bad --update '" + count + "'";
            }
            updates = uint64_t(*n);
        } else if (!arg.empty() && arg[0] == '-') {
            throw "unknown option '" + arg + "'";
        } else if (gauge_name.empty()) {
            gauge_name = arg;
        } else {
            throw "extra argument '" + arg + "'";
        }
    }
    if (gauge_name.empty()) {
        throw std::string("render needs a GAUGE");
    }
    if (out_path.empty()) {
        throw std::string("render needs -o OUT.png");
    }
    if (module_names.empty()) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(velko::program_folder(), error)) {
            if (entry.path().extension() == ".gau") {
                module_names.push_back(entry.path().string());
            }
        }
        std::sort(module_names.begin(), module_names.end());
    }

    velko::ModuleCache modules;
    velko::Host host;
    for (const std::string& name : module_names) {
        std::string error;
        const velko::LoadedModule* module = modules.open(velko::resolve_module_path(name), error);
        if (module == nullptr) {
            throw velko::HostError(error);
        }
        host.load(*module);
    }
    for (const auto& [token, value] : settings) {
        host.set_variable(token, value);
    }
    velko::GaugeState* gauge = host.find_gauge(gauge_name);
    if (gauge == nullptr) {
        throw velko::HostError("no loaded module has a gauge '" + gauge_name + "'");
    }
    host.update(updates);
    velko::write_png(velko::render_gauge(*gauge, night ? velko::Light::night : velko::Light::day), out_path);
    return 0;
}

#if defined(VELKO_LIVE_PREVIEW)
int replay_arguments(const std::vector<std::string>& args)
{
    velko::ReplayOptions o;
    auto number = [](const std::string& option, const std::string& text) {
        const auto value = velko::parse_value(text);
        if (!value || !std::isfinite(*value)) {
            throw "bad " + option + " '" + text + "'";
        }
        return *value;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= args.size()) {
                throw arg + " needs a value";
            }
            return args[++i];
        };
        if (arg == "--map") {
            o.mapping = next();
        } else if (arg == "--panel") {
            o.panel = next();
        } else if (arg == "-o") {
            o.out = next();
        } else if (arg == "--frames") {
            o.frames_dir = next();
        } else if (arg == "--video") {
            o.video = next();
        } else if (arg == "--from") {
            o.from = number(arg, next());
        } else if (arg == "--to") {
            o.to = number(arg, next());
        } else if (arg == "--speed") {
            o.speed = number(arg, next());
        } else if (arg == "--scale") {
            const double scale = number(arg, next());
            if (!(scale > 0.0) || scale > 16.0) {
                throw std::string("bad --scale (above 0, at most 16)");
            }
            o.scale = scale;
        } else if (!arg.empty() && arg[0] == '-') {
            throw "unknown option '" + arg + "'";
        } else if (o.log.empty()) {
            o.log = arg;
        } else {
            throw "extra argument '" + arg + "'";
        }
    }
    if (o.log.empty()) {
        throw std::string("replay needs a LOG.csv");
    }
    return velko::replay_command(o);
}
#endif

} // namespace

int main(int argc, char** argv)
{
#if defined(_WIN32)
    // The same bytes on every target: no CR before LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        return usage_error("no command");
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(USAGE, stdout);
        std::fputs(velko::PANEL_USAGE, stdout);
        return 0;
    }
    if (args[0] == "--version") {
        std::puts("panelhost " VELKO_VERSION);
        return 0;
    }
    if (args[0] == "run") {
        if (args.size() != 2) {
            return usage_error("run takes one script file");
        }
        return velko::run_script_file(args[1]);
    }
    if (args[0] == "bench") {
        return velko::bench_command(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    if (args[0] == "render" && std::find(args.begin(), args.end(), "--panel") != args.end()) {
        return velko::panel_render_command(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    if (args[0] == "sheet") {
        return velko::sheet_command(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    if (args[0] == "animate") {
        return velko::animate_command(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    if (args[0] == "render") {
        try {
            return render_command(std::vector<std::string>(args.begin() + 1, args.end()));
        } catch (const std::string& message) {
            return usage_error(message);
        } catch (const velko::HostError& e) {
            std::fprintf(stderr, "panelhost: %s\n", e.what());
            return EXIT_FAILED;
        }
    }
    if (args[0] == "replay") {
#if defined(VELKO_LIVE_PREVIEW)
        try {
            return replay_arguments(std::vector<std::string>(args.begin() + 1, args.end()));
        } catch (const std::string& message) {
            return usage_error(message);
        } catch (const velko::Error& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return e.exit_status();
        } catch (const velko::PanelError& e) {
            std::fprintf(stderr, "%s\n", e.text().c_str());
            return EXIT_USAGE;
        } catch (const velko::HostError& e) {
            std::fprintf(stderr, "panelhost: %s\n", e.what());
            return EXIT_FAILED;
        }
#else
        std::fputs("panelhost: replay (flight logs) is not part of this build; run the native panelhost\n", stderr);
        return EXIT_USAGE;
#endif
    }
    if (args[0] == "serve") {
#if defined(VELKO_LIVE_PREVIEW)
        try {
            return velko::serve_command(std::vector<std::string>(args.begin() + 1, args.end()));
        } catch (const velko::ServeUsage& e) {
            return usage_error(e.message);
        } catch (const velko::Error& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return e.exit_status();
        } catch (const velko::PanelError& e) {
            std::fprintf(stderr, "%s\n", e.text().c_str());
            return EXIT_USAGE;
        } catch (const velko::HostError& e) {
            std::fprintf(stderr, "panelhost: %s\n", e.what());
            return EXIT_FAILED;
        }
#else
        std::fputs("panelhost: serve (the live preview) is not part of this build; run the native panelhost\n", stderr);
        return EXIT_USAGE;
#endif
    }
    return usage_error("unknown command '" + args[0] + "'");
}
