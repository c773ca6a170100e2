// panelhost: the stand-in host on the command line. One options reader
// (CLI11) for every command; each command's options land in its options
// structure (cli/commands.h, bench/bench.h, live/serve_http.h) and the
// command runs on them. Exit status: 0 done, 1 a command failed, 2 bad
// usage or malformed input.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include <CLI/CLI.hpp>

#include "bench/bench.h"
#include "cli/commands.h"
#include "common/error.h"
#include "common/suggest.h"
#include "common/text.h"
#include "panel/layout.h"
#include "panel/panel_render.h"
#include "replay/variables.h"
#include "script/script.h"
#include "script/settings.h"
#if defined(VELKO_LIVE_PREVIEW)
#include "cli/live_command.h"
#include "cli/replay_command.h"
#include "live/serve_http.h"
#endif
#include "velko_version.h"

namespace {

using velko::Error;

// Usage lines name the program before a command: "panelhost render ...".
class Formatter : public CLI::Formatter {
public:
    // Puts "panelhost " before a command's name in its usage line. The program itself has no
    // parent and keeps its name, and a name that already starts with "panelhost" is left alone, so
    // the word is not printed twice.
    std::string make_usage(const CLI::App* app, std::string name) const override
    {
        const bool named = name.rfind("panelhost", 0) == 0; // help through the program names it already
        return CLI::Formatter::make_usage(app, app->get_parent() != nullptr && !named ? "panelhost " + name : name);
    }
};

// A command: its place in the reader, what it checks once every option is
// read (throwing a CLI::ParseError), and what it does.
struct Subcommand {
    // Owned by the CLI::App in main, which has to outlive this pointer.
    CLI::App* app = nullptr;
    // May be empty, and main then skips it. It runs after parsing has succeeded, when the option
    // counts and values are final.
    std::function<void()> check;
    // Returns the exit status. The function holds a reference to its options structure, so it sees
    // the values that parsing and check() put there after it was made.
    std::function<int()> run;
};

// Options read with the script's number forms (decimal with fraction and
// exponent, 0x hex) and held to their range; a value out of it is a usage
// error naming the option.
CLI::Option* add_whole(CLI::App& app, const std::string& name, int64_t min, int64_t max, std::function<void(int64_t)> into,
                       const std::string& description)
{
    // The option is taken as text so that parse_whole decides what a number is, not CLI11's own
    // conversion. The callback runs during parsing, after this function has returned, so it holds
    // copies of the name, the limits and `into`.
    return app
        .add_option_function<std::string>(
            name,
            [=](const std::string& text) {
                const auto value = velko::parse_whole(text, min, max);
                if (!value) {
                    // A ValidationError is a CLI::ParseError, so main prints it with the command's
                    // help and exits with status 2.
                    throw CLI::ValidationError(name, "bad value " + velko::quoted_word(text) + " (a whole number, " +
                                                         std::to_string(min) + " to " + std::to_string(max) + ")");
                }
                into(*value);
            },
            description)
        ->type_name("N");
}

// --scale S: output pixels per panel pixel, as render_panel takes it.
CLI::Option* add_scale(CLI::App& app, double& into, const std::string& description)
{
    // Only the target is held by reference: `into` has to live until parsing is over. It is
    // written only after the value has passed the range check, so without --scale it keeps the
    // default it had.
    return app
        .add_option_function<std::string>(
            "--scale",
            [&into](const std::string& text) {
                const auto s = velko::parse_value(text);
                if (!s || !velko::panel_scale_allowed(*s)) {
                    throw CLI::ValidationError("--scale", "bad value " + velko::quoted_word(text) + " (" +
                                                              velko::panel_scale_range() + ")");
                }
                into = *s;
            },
            description)
        ->type_name("S");
}

// --set TOKEN=VALUE (host units) or --set name=value (the dial's unit),
// again for each variable.
CLI::Option* add_settings(CLI::App& app, std::vector<velko::Setting>& into)
{
    // The callback receives the values of every --set together and appends them in the order
    // given. Each --set takes a single word, so in "--set 418=8400 NAME" the last word is still
    // free to be the positional argument.
    return app
        .add_option_function<std::vector<std::string>>(
            "--set",
            [&into](const std::vector<std::string>& all) {
                for (const std::string& text : all) {
                    // An Error from the setting's parser is turned into a usage error here; left
                    // as it is, main would report it without the command's help.
                    try {
                        const velko::HostSetting setting = velko::parse_set_option(text);
                        into.push_back(velko::Setting{setting.token, setting.value, setting.no_data});
                    } catch (const Error& e) {
                        throw CLI::ValidationError("--set", e.message());
                    }
                }
            },
            "sets a host variable before the updates, by token in host units or by name in its dial's unit "
            "(--set 418=8400, --set oil_pressure=60; again for each); =nodata marks it without data, as a "
            "replay does what its log does not give")
        ->type_name("TOKEN=VALUE|name=value")
        ->allow_extra_args(false);
}

// --gauges DIR..., --strict, --verbose, --resolution 640|1024: how a command takes in
// panel files and finds modules.
void add_panel_loading(CLI::App& app, velko::PanelLoading& into)
{
    // One folder for each --gauges: a list option would otherwise go on taking words, and "run
    // --gauges DIR SCRIPT" would lose its script.
    app.add_option("--gauges", into.gauge_folders,
                   "looks for modules in DIR first (again for each); then the simulator's Gauges folder of a panel "
                   "file at SIM/Aircraft/NAME/panel/, then beside panelhost")
        ->type_name("DIR")
        ->allow_extra_args(false);
    app.add_flag("--strict", into.strict,
                 "refuses a panel file at the first thing it would pass over with a warning (status 2)");
    app.add_flag("--verbose", into.verbose,
                 "prints every warning on its own line (by default those of one kind are one line with their count)");
    app.add_option_function<std::string>(
           "--resolution",
           [&into](const std::string& text) {
               // Compared as text, so only these two spellings pass; "1024.0" is refused.
               if (text != "640" && text != "1024") {
                   throw CLI::ValidationError("--resolution",
                                              "bad value " + velko::quoted_word(text) + " (640 or 1024)");
               }
               into.resolution_1024 = text == "1024";
           },
           "1024: the windows' file_1024 backgrounds (default 640: their file= ones)")
        ->type_name("640|1024");
}

#if defined(VELKO_LIVE_PREVIEW)
// A number in the script's forms (no NaN or infinities) within [min, max].
// With `above`, min itself is refused too: "above 0, at most 3600".
CLI::Option* add_seconds(CLI::App& app, const std::string& name, std::optional<double>& into, double min, double max,
                         const std::string& description, bool above = false)
{
    // The limits, the name and `above` are copied into the callback, while the target is held by
    // reference and has to outlive parsing. An option that is not given leaves the optional empty,
    // which is how the commands tell "not given" from 0.
    return app
        .add_option_function<std::string>(
            name,
            [=, &into](const std::string& text) {
                const auto value = velko::parse_value(text);
                // `above` changes the lower limit only: with min 0, "0" passes for --from but is
                // refused for --seconds, where "0.5" is taken.
                if (!value || !(above ? *value > min : *value >= min) || !(*value <= max)) {
                    const std::string low = velko::replay::format_number(min);
                    const std::string high = velko::replay::format_number(max);
                    throw CLI::ValidationError(
                        name, "bad value " + velko::quoted_word(text) + " (" +
                                  (above ? "above " + low + ", at most " + high : low + " to " + high) + ")");
                }
                into = *value;
            },
            description)
        ->type_name("T");
}
#endif

CLI::Option* add_updates(CLI::App& app, uint64_t& into)
{
    // The lower limit of 0 means the cast to uint64_t cannot wrap a negative number.
    return add_whole(
        app, "--update", 0, int64_t(velko::MAX_UPDATES), [&into](int64_t n) { into = uint64_t(n); },
        "runs N panel updates before drawing (default 1)");
}

// What the command line says, a structure a command.
struct Options {
    // The option callbacks, check() and run() hold references into this structure, so it has to
    // stay in place from the building of the commands until the chosen one returns.
    velko::RunOptions run;
    velko::RenderOptions render;
    velko::SheetOptions sheet;
    velko::AnimateOptions animate;
    velko::BenchOptions bench;
    std::string bench_scale; // read once --panel is known
#if defined(VELKO_LIVE_PREVIEW)
    velko::ServeOptions serve;
    velko::ReplayOptions replay;
    std::optional<double> replay_speed; // read into replay once checked
    // add_scale writes a plain double, while the command's own scale is optional. The number waits
    // here, and check() copies it only when --scale was given, so that the default can still
    // depend on the kind of output.
    double replay_scale = 0.0;
    velko::LiveOptions live;
    // Copied into live.seconds by check(); left empty, the run has no time limit.
    std::optional<double> live_seconds;
    double live_scale = 0.0;
#endif
};

// Adds the command to the reader and ties its options to `o`; nothing runs yet. The returned
// function calls velko::run_command, the command itself, which shares its name with this builder.
Subcommand run_command(CLI::App& app, velko::RunOptions& o)
{
    CLI::App* c = app.add_subcommand("run", "runs a script of host commands; one JSON object a line on stdout");
    c->add_option("SCRIPT", o.script, "the script file")->type_name("FILE")->required();
    add_panel_loading(*c, o.loading);
    // The empty braces mean no check: SCRIPT is marked required, so CLI11 itself refuses a command
    // line without it.
    return {c, {}, [&o] { return velko::run_command(o); }};
}

// One gauge and a whole panel are two ways of using this command. The excludes() and needs() links
// keep their options apart, and check() adds what those links cannot say: that one of the two has
// to be there.
Subcommand render_command(CLI::App& app, velko::RenderOptions& o)
{
    CLI::App* c = app.add_subcommand(
        "render", "draws one gauge, or with --panel a window of the panel (or the screen), as it stands after the "
                  "updates");
    CLI::Option* gauge =
        c->add_option("GAUGE", o.gauge, "the gauge to draw (a name as stored, in any case)")->type_name("NAME");
    // GAUGE and --panel cannot be given together; check() below refuses a line that has neither.
    CLI::Option* panel = c->add_option("--panel", o.panel, "draws the main window of this panel configuration")
                             ->type_name("FILE")
                             ->excludes(gauge);
    CLI::Option* window =
        c->add_option("--window", o.window, "with --panel: draws this window (its number, ident or title) instead")
            ->type_name("N|IDENT|TITLE")
            ->needs(panel);
    CLI::Option* screen =
        c->add_option_function<std::string>(
             "--screen",
             [&o](const std::string& text) {
                 // Split at the first x: "800x600" gives 800 and 600. Without an x both sides are
                 // empty and refused. A width in hex cannot be written, as "0x320x200" splits into
                 // "0" and "320x200".
                 const size_t x = text.find_first_of("xX");
                 const auto w = x == std::string::npos ? std::nullopt
                                                       : velko::parse_whole(text.substr(0, x), 1, velko::MAX_PANEL_SIDE);
                 const auto h = x == std::string::npos ? std::nullopt
                                                       : velko::parse_whole(text.substr(x + 1), 1, velko::MAX_PANEL_SIDE);
                 // Both sides have to pass before either is stored, so a bad height does not leave
                 // a new width behind.
                 if (!w || !h) {
                     throw CLI::ValidationError("--screen", "bad value " + velko::quoted_word(text) +
                                                                " (WxH, pixels, 1 to " +
                                                                std::to_string(velko::MAX_PANEL_SIDE) + ")");
                 }
                 o.screen_width = int(*w);
                 o.screen_height = int(*h);
             },
             "with --panel: draws a screen of W x H pixels with every window the host shows at the start where it "
             "shows it")
            ->type_name("WxH")
            ->needs(panel)
            ->excludes(window);
    // Needs --screen, which in turn needs --panel, so the panel does not have to be asked for
    // here.
    c->add_flag("--all-windows", o.all_windows, "with --screen: the hidden windows too")->needs(screen);
    add_panel_loading(*c, o.loading);
    CLI::Option* out = c->add_option("-o", o.out, "the PNG file to write")->type_name("OUT.png");
    // Modules are named for drawing a single gauge; with --panel the folders of --gauges are the
    // way to point at them, so the two are kept apart.
    c->add_option("--module", o.modules, "loads this module (again for each); none: every .gau beside panelhost")
        ->type_name("M")
        ->allow_extra_args(false)
        ->excludes(panel);
    add_settings(*c, o.settings);
    c->add_flag("--night", o.night, "draws at night (unlit elements dimmed)");
    add_updates(*c, o.updates);
    // Tied to --panel, and refused with --screen, where the size of the picture is given in pixels
    // already.
    add_scale(*c, o.scale, "with --panel: S output pixels per panel pixel (default 1)")->needs(panel)->excludes(screen);
    // The option pointers are copied because they are locals of this function; the options they
    // point to belong to the command and live as long as the reader. A count of 0 means the option
    // was not on the command line.
    auto check = [gauge, panel, out] {
        if (gauge->count() == 0 && panel->count() == 0) {
            throw CLI::RequiredError("GAUGE or --panel FILE");
        }
        if (out->count() == 0) {
            throw CLI::RequiredError("-o OUT.png");
        }
    };
    return {c, check, [&o] { return velko::render_command(o); }};
}

// Both --panel and -o have to be given. They are tested in check() in that order, so a bare
// "sheet" is told about the panel first.
Subcommand sheet_command(CLI::App& app, velko::SheetOptions& o)
{
    CLI::App* c = app.add_subcommand("sheet", "a contact sheet: every gauge of every window by day, at night, "
                                              "unpowered, with each failure, and its mouse areas; the placeholders "
                                              "listed");
    CLI::Option* panel = c->add_option("--panel", o.panel, "the panel configuration")->type_name("FILE");
    CLI::Option* out = c->add_option("-o", o.out, "the PNG file to write")->type_name("OUT.png");
    add_scale(*c, o.scale, "the state pictures at S output pixels per gauge pixel (default 0.5)");
    add_panel_loading(*c, o.loading);
    auto check = [panel, out] {
        if (panel->count() == 0) {
            throw CLI::RequiredError("--panel FILE");
        }
        if (out->count() == 0) {
            throw CLI::RequiredError("-o OUT.png");
        }
    };
    // check() is handed over by value with its option pointers, while run() reaches the options
    // through the reference to main's structure.
    return {c, check, [&o] { return velko::sheet_command(o); }};
}

// Unlike in replay and live, -o and --frames may be given together here, as one run can write
// both; check() asks for at least one.
Subcommand animate_command(CLI::App& app, velko::AnimateOptions& o)
{
    CLI::App* c = app.add_subcommand(
        "animate", "runs a script; its 'frame' lines become an animated PNG and/or DIR/frame-NNN.png");
    CLI::Option* script = c->add_option("SCRIPT", o.script, "the script file")->type_name("FILE");
    CLI::Option* out = c->add_option("-o", o.out, "the animated PNG to write")->type_name("OUT.png");
    CLI::Option* frames = c->add_option("--frames", o.frames_dir, "writes each frame into DIR")->type_name("DIR");
    // Refused without --frames, since the folder it clears is the one named there.
    c->add_flag("--overwrite", o.overwrite, "removes the frames of an earlier run in DIR first")->needs(frames);
    add_scale(*c, o.scale, "frames at S output pixels per panel pixel (default 0.5)");
    add_panel_loading(*c, o.loading);
    // The script is asked for before the outputs, so a bare "animate" is told about SCRIPT.
    auto check = [script, out, frames] {
        if (script->count() == 0) {
            throw CLI::RequiredError("SCRIPT");
        }
        if (out->count() == 0 && frames->count() == 0) {
            throw CLI::RequiredError("-o OUT.png or --frames DIR");
        }
    };
    return {c, check, [&o] { return velko::animate_command(o); }};
}

// --scale has a different range with and without --panel, and the options may come in any order.
// The text is therefore kept in `scale` and read in check(), once it is known whether a panel was
// named.
Subcommand bench_command(CLI::App& app, velko::BenchOptions& o, std::string& scale)
{
    CLI::App* c = app.add_subcommand(
        "bench", "times the gauges' logic and whole-panel frames (on the panel file's main window, else the "
                 "gauges at their natural sizes), moving frames on the drawing threads and on one; one JSON line "
                 "on stdout");
    c->add_option("--panel", o.panel, "the panel configuration; none: the built-in layout")->type_name("FILE");
    // The upper limit keeps the count small enough to be held as an int after the cast.
    add_whole(
        *c, "--frames", 1, velko::BENCH_MAX_FRAMES, [&o](int64_t n) { o.frames = int(n); },
        "frames timed of each kind (default 300)");
    c->add_option("--scale", scale,
                  "output pixels per panel pixel: a whole number 1 to " + std::to_string(velko::BENCH_MAX_LAYOUT_SCALE) +
                      " for the built-in layout, above 0 and at most " +
                      velko::replay::format_number(velko::MAX_PANEL_SCALE) + " with --panel (default 1)")
        ->type_name("S");
    add_whole(
        *c, "--threads", 1, velko::BENCH_MAX_THREADS, [&o](int64_t n) { o.threads = int(n); },
        "drawing threads in all (default: up to 4, as suits the machine)");
    add_panel_loading(*c, o.loading);
    auto check = [&o, &scale] {
        // No --scale: o.scale keeps its default.
        if (scale.empty()) {
            return;
        }
        // The built-in layout takes whole scales only, so "1.5" is refused here but can pass in
        // the branch below, where a panel file is drawn.
        if (o.panel.empty()) {
            const auto n = velko::parse_whole(scale, 1, velko::BENCH_MAX_LAYOUT_SCALE);
            if (!n) {
                throw CLI::ValidationError(
                    "--scale", "bad value " + velko::quoted_word(scale) + " (a whole number, 1 to " +
                                   std::to_string(velko::BENCH_MAX_LAYOUT_SCALE) + ", for the built-in layout)");
            }
            o.scale = double(*n);
        } else {
            const auto s = velko::parse_value(scale);
            if (!s || !velko::panel_scale_allowed(*s)) {
                throw CLI::ValidationError("--scale", "bad value " + velko::quoted_word(scale) + " (" +
                                                          velko::panel_scale_range() + ")");
            }
            o.scale = *s;
        }
    };
    return {c, check, [&o] { return velko::bench_command(o); }};
}

constexpr int64_t LARGEST_PORT = 65535; // a TCP port's 16 bits

// Takes the whole Options and not ServeOptions, because that type exists only in builds with the
// live preview; the signature is then the same in both kinds of build.
Subcommand serve_command(CLI::App& app, Options& options)
{
    CLI::App* c = app.add_subcommand(
        "serve", "the live preview: serves the panel as a web page (the panel file, by default panel/panel.cfg "
                 "here or in the program's checkout; without one, the modules' gauges in a grid)");
#if defined(VELKO_LIVE_PREVIEW)
    velko::ServeOptions& o = options.serve;
    // 0 is let through on purpose: it asks for any free port.
    add_whole(
        *c, "--port", 0, LARGEST_PORT, [&o](int64_t n) { o.port = int(n); },
        "the port (default 8018; 0 picks a free one)");
    c->add_option("--address", o.address, "the address to serve on (default 127.0.0.1)")->type_name("A");
    c->add_option("--host-name", o.host_names,
                  "a name the page is reached by on that address, which requests may carry as their Host (again "
                  "for each; on a loopback address 127.0.0.1, localhost and [::1] are always allowed)")
        ->type_name("NAME")
        ->allow_extra_args(false);
    CLI::Option* panel = c->add_option("--panel", o.panel, "the panel configuration to show")->type_name("FILE");
    // A grid of modules and a panel file are two different pages, so only one can be asked for.
    c->add_option("--module", o.modules, "shows this module's gauges in a grid (again for each)")
        ->type_name("M")
        ->allow_extra_args(false)
        ->excludes(panel);
    add_panel_loading(*c, o.loading);
    CLI::Option* log = c->add_option("--replay", o.replay_log, "plays this flight log on the panel, with play, pause, "
                                                               "speed and a seek bar on the page")
                           ->type_name("LOG.csv");
    // The panel can follow one source of values at a time, so --live and --replay exclude each
    // other.
    c->add_option("--live", o.live,
                  "flies the panel from a live source: flightgear (the simulator on this machine), "
                  "flightgear:HOST:PORT, or udp:PORT (lines of values, on --address); the switches change the "
                  "simulator")
        ->type_name("SOURCE")
        ->excludes(log);
    // get_option("--live") looks the option up by name and throws when it is not there, so --live
    // has to be added before this line.
    c->add_option("--record", o.record,
                  "with --live: records the session as a plain flight log that panelhost replay plays (a row an "
                  "update), finished when Ctrl-C stops the preview")
        ->type_name("LOG.csv")
        ->needs(c->get_option("--live"));
    c->add_option("--map", o.mapping,
                  "the mapping file laid over the flight log's or the live source's built-in mapping")
        ->type_name("MAP.toml");
    // --map goes with either of two options. Two needs() links would ask for both of them, so the
    // rule is tested here.
    const auto check = [&o] {
        if (!o.mapping.empty() && o.replay_log.empty() && o.live.empty()) {
            throw CLI::ValidationError("--map", "needs --replay or --live");
        }
    };
    // Needs a panel named with --panel: the default panel that serve finds by itself is not enough
    // for editing.
    c->add_flag("--edit", o.edit, "a layout mode on the page: drag, resize and nudge the gauges, and save the "
                                  "panel file (only from this machine), changing only the moved gauges' lines")
        ->needs(panel);
    return {c, check, [&o] { return velko::serve_command(o); }};
#else
    (void)options;
    // Words and options this build does not know are let through, so that the user gets the
    // message below and not a complaint about an option.
    c->allow_extras();
    // Throws when run, not while parsing, so main reports it through report(), without the help
    // text, and exits with status 2.
    return {c, {}, []() -> int {
                throw Error("serve (the live preview) is not part of this build; run the native panelhost",
                            Error::BAD_INPUT);
            }};
#endif
}

// Like serve, it takes the whole Options, as ReplayOptions is known only in builds with the live
// preview. Its three outputs exclude one another, and with none of them the log's name gives the
// file, so check() does not ask for one.
Subcommand replay_command(CLI::App& app, Options& options)
{
    CLI::App* c = app.add_subcommand(
        "replay", "plays a flight log on the panel: an animated PNG (2 frames a second), a folder of frames, or a "
                  "video through ffmpeg (18 frames a second), the log's clock in a corner");
#if defined(VELKO_LIVE_PREVIEW)
    velko::ReplayOptions& o = options.replay;
    c->add_option("LOG", o.log, "the flight log (avionics CSV, or plain CSV with a time column)")
        ->type_name("LOG.csv")
        ->required();
    c->add_option("--map", o.mapping, "a mapping file laid over the log's built-in mapping")->type_name("MAP.toml");
    c->add_option("--panel", o.panel, "the panel configuration, its main window (default: panel/panel.cfg, as serve "
                                      "finds it)")
        ->type_name("FILE");
    add_panel_loading(*c, o.loading);
    CLI::Option* out = c->add_option("-o", o.out, "the animated PNG (default: the log's name with .png, here)")
                           ->type_name("OUT.png");
    CLI::Option* frames = c->add_option("--frames", o.frames_dir, "writes each frame into DIR/frame-NNNNN.png")
                              ->type_name("DIR")
                              ->excludes(out);
    c->add_flag("--overwrite", o.overwrite, "removes the frames of an earlier run in DIR first")->needs(frames);
    c->add_option("--video", o.video, "a video through ffmpeg (.mp4, .mkv, .mov, .webm)")
        ->type_name("OUT.mp4")
        ->excludes(out)
        ->excludes(frames);
    // --from and --to go straight into the options' own optionals; check() compares them once both
    // have been read, whatever their order on the line.
    CLI::Option* from = add_seconds(*c, "--from", o.from, 0.0, velko::REPLAY_MAX_SECONDS,
                                    "starts T seconds into the log (default 0)");
    CLI::Option* to = add_seconds(*c, "--to", o.to, 0.0, velko::REPLAY_MAX_SECONDS,
                                  "ends T seconds into the log (default its end)");
    // The last argument makes the limit exclusive, so a speed of 0, at which the log would never
    // move on, is refused.
    add_seconds(*c, "--speed", options.replay_speed, 0.0, velko::REPLAY_MAX_SPEED,
                "X seconds of log a second of output, above 0 (default 1)", true)
        ->type_name("X");
    c->add_flag("--keep-gaps", o.keep_gaps, "plays the log's gaps of more than a minute too (default: passed over)");
    CLI::Option* scale = add_scale(*c, options.replay_scale, "output pixels per panel pixel (default 0.5, a video 1)");
    add_whole(
        *c, "--threads", 1, velko::REPLAY_MAX_THREADS, [&o](int64_t n) { o.threads = unsigned(n); },
        "threads that draw and encode the frames in all (default: one a core; the same frames at any number)");
    // --check draws nothing, so the options that shape or place the frames are refused beside it.
    // --video is named by its text because its pointer was not kept above; it is already added at
    // this point.
    c->add_flag("--check", o.check,
                "prints what a replay of the log reads and what it does not as JSON (format, time, rows, each "
                "variable's columns and units, what is passed over, assumptions, warnings); no frames")
        ->excludes(out)
        ->excludes(frames)
        ->excludes("--video")
        ->excludes(from)
        ->excludes(to)
        ->excludes(scale);
    // Moves the values read into Options over to ReplayOptions, then tests the range. It holds
    // `options` by reference, as the values arrive only during parsing.
    auto check = [&options, from, to, scale] {
        velko::ReplayOptions& o = options.replay;
        // Without --speed the default in ReplayOptions stands.
        if (options.replay_speed) {
            o.speed = *options.replay_speed;
        }
        // Left empty when --scale is not given, so that the command can choose by output: 0.5 for
        // pictures, 1 for a video.
        if (scale->count() != 0) {
            o.scale = options.replay_scale;
        }
        // The counts are tested first, because an option that was not given leaves its optional
        // empty. Equal times pass: --from 60 --to 60 is taken, --from 60 --to 59.5 is refused.
        if (from->count() != 0 && to->count() != 0 && *o.to < *o.from) {
            throw CLI::ValidationError("--to", velko::replay::format_number(*o.to) + " comes before --from " +
                                                   velko::replay::format_number(*o.from));
        }
    };
    return {c, check, [&o] { return velko::replay_command(o); }};
#else
    (void)options;
    c->allow_extras();
    return {c, {}, []() -> int {
                throw Error("replay (flight logs) is not part of this build; run the native panelhost", Error::BAD_INPUT);
            }};
#endif
}

// Frames and a record are independent here: a run may have one kind of frames, a record, or both.
// The excludes() links keep it to one kind of frames, and check() refuses a run with nothing to
// write.
Subcommand live_command(CLI::App& app, Options& options)
{
    CLI::App* c = app.add_subcommand(
        "live", "flies the panel on a live source (a running simulator, lines over UDP) at 18 updates a second: "
                "an animated PNG, a folder of frames or a video, and/or the session recorded as a flight log, until "
                "--seconds or Ctrl-C");
#if defined(VELKO_LIVE_PREVIEW)
    velko::LiveOptions& o = options.live;
    c->add_option("SOURCE", o.source, "flightgear (the simulator on this machine), flightgear:HOST:PORT or udp:PORT")
        ->type_name("SOURCE")
        ->required();
    c->add_option("--map", o.mapping, "a mapping file laid over the source's built-in mapping")->type_name("MAP.toml");
    c->add_option("--address", o.address, "the address udp:PORT listens on (default 127.0.0.1)")->type_name("A");
    c->add_option("--panel", o.panel, "the panel configuration, its main window (default: panel/panel.cfg, as serve "
                                      "finds it)")
        ->type_name("FILE");
    add_panel_loading(*c, o.loading);
    CLI::Option* out = c->add_option("-o", o.out, "the animated PNG")->type_name("OUT.png");
    CLI::Option* frames = c->add_option("--frames", o.frames_dir, "writes each frame into DIR/frame-NNNNN.png")
                              ->type_name("DIR")
                              ->excludes(out);
    c->add_flag("--overwrite", o.overwrite, "removes the frames of an earlier run in DIR first")->needs(frames);
    CLI::Option* video = c->add_option("--video", o.video, "a video through ffmpeg (.mp4, .mkv, .mov, .webm)")
                             ->type_name("OUT.mp4")
                             ->excludes(out)
                             ->excludes(frames);
    CLI::Option* record =
        c->add_option("--record", o.record,
                      "records the session as a plain flight log that panelhost replay plays (a row an update)")
            ->type_name("LOG.csv");
    // Exclusive at 0, as in --speed: a run of no length is refused, while leaving the option out
    // means no limit.
    add_seconds(*c, "--seconds", options.live_seconds, 0.0, velko::LIVE_MAX_SECONDS,
                "ends after S seconds, above 0 (default: at Ctrl-C)", true)
        ->type_name("S");
    // Stored as an optional, so that live_command can tell an absent --fps from a given one and
    // pick 2 or 18 by the output.
    CLI::Option* fps = add_whole(
        *c, "--fps", 1, velko::LIVE_MAX_FPS, [&o](int64_t n) { o.fps = int(n); },
        "frames a second, one every 18 / N updates (default 2, a video 18)");
    CLI::Option* scale = add_scale(*c, options.live_scale, "output pixels per panel pixel (default 0.5, a video 1)");
    auto check = [&options, out, frames, video, record, fps, scale] {
        velko::LiveOptions& o = options.live;
        // Copied as it is: an empty optional carries over as "until Ctrl-C".
        o.seconds = options.live_seconds;
        if (scale->count() != 0) {
            o.scale = options.live_scale;
        }
        // Counts and not the texts are looked at, so this tells whether an option was on the line,
        // whatever its value.
        const bool pictures = out->count() != 0 || frames->count() != 0 || video->count() != 0;
        // A record alone is enough; without frames and without a record the session would leave
        // nothing behind.
        if (!pictures && record->count() == 0) {
            throw CLI::RequiredError("-o OUT.png, --frames DIR, --video OUT.mp4 or --record LOG.csv");
        }
        // With a record alone no frame is drawn, so these would have no effect: "--record LOG.csv
        // --fps 4" is refused, naming --fps. When both are given, --fps is the one named.
        if (!pictures && (fps->count() != 0 || scale->count() != 0)) {
            throw CLI::ValidationError(fps->count() != 0 ? "--fps" : "--scale",
                                       "needs frames: -o OUT.png, --frames DIR or --video OUT.mp4");
        }
    };
    return {c, check, [&o] { return velko::live_command(o); }};
#else
    (void)options;
    c->allow_extras();
    return {c, {}, []() -> int {
                throw Error("live (live sources) is not part of this build; run the native panelhost",
                            Error::BAD_INPUT);
            }};
#endif
}

// A usage error: what was wrong, then how the command is used.
int usage_error(const CLI::App& app, const std::string& message)
{
    // get_subcommands() gives the commands that were parsed. Before parsing, or when no command
    // was reached, the list is empty and the program's own help is shown.
    const CLI::App* shown = &app;
    for (const CLI::App* command : app.get_subcommands()) {
        shown = command;
    }
    // Message and help both go to stderr, which keeps stdout for a command's results.
    std::fprintf(stderr, "panelhost: %s\n%s", message.c_str(), shown->help().c_str());
    return Error::BAD_INPUT;
}

// Every name an option of the command goes by: "--scale", "-o", "--help".
std::vector<std::string> option_names(const CLI::App& command)
{
    std::vector<std::string> names;
    // CLI11 keeps the names without their dashes, so they are put back to match what the user
    // types. A positional argument such as GAUGE has neither a long nor a short name and adds
    // nothing.
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
        for (const std::string& name : option->get_snames()) {
            names.push_back("-" + name);
        }
    }
    return names;
}

// The first word from `first` on that reads as an option and is none of
// the command's, as a message: "unknown option '--scal' for render; did you
// mean '--scale'?"; "" when there is none. CLI11 keeps such a word aside
// until the options' requirements are checked, so the value after it is
// taken for the command's positional argument and the error it reports is
// about that ("GAUGE excludes --panel"); this one is reported instead.
std::string unknown_option(const CLI::App& command, const std::vector<const char*>& words, size_t first)
{
    // `first` skips the program's name, and the command's name too when there is one.
    for (size_t i = first; i < words.size(); ++i) {
        const std::string word = words[i];
        if (word == "--") {
            break; // the rest are arguments
        }
        // Tested in this order, as a word shorter than two characters has no word[1] to look at
        // below. "-5" reads as a number and is passed over; so is a lone "-".
        if (word.size() < 2 || word[0] != '-' || velko::parse_value(word)) {
            continue; // an argument, or a negative number
        }
        // The value is cut off: "--scal=2" is looked up and reported as "--scal".
        const std::string name = word.substr(0, word.find('='));
        // A short option may have its value joined to it, so only its first two characters are
        // looked up: "-oout.png" is found as "-o". A long one has to match whole.
        if (command.get_option_no_throw(word[1] == '-' ? name : word.substr(0, 2)) == nullptr) {
            // The program itself has no parent, so its message leaves out the "for COMMAND" part.
            const CLI::App* parent = command.get_parent();
            return "unknown option " + velko::quoted_word(name) +
                   (parent != nullptr ? " for " + command.get_name() : std::string()) +
                   velko::did_you_mean(name, option_names(command));
        }
    }
    return "";
}

// An error in a file the user wrote names the file (and line); any other
// names the program.
int report(const Error& e)
{
    // Decides only the prefix of the message; the exit status is the one the error carries in
    // either case.
    if (e.file().empty()) {
        std::fprintf(stderr, "panelhost: %s\n", e.what());
    } else {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return e.exit_status();
}

} // namespace

// Builds the commands, settles "help" and unknown commands from the bare words, parses, runs the
// chosen command's check() and then the command. Errors up to check() are mostly about usage and
// end with the help; those from the command itself are reported without it.
int main(int argc, char** argv)
{
#if defined(_WIN32)
    // The same bytes on every target: no CR before LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    CLI::App app{"panelhost: the stand-in host. Loads the gauge modules as the host does, runs panel updates, "
                 "and draws, runs, times and serves them.",
                 "panelhost"};
    // Set before the commands are added: CLI11 copies the formatter and settings such as the next
    // one from the parent when a subcommand is created, so a later change would not reach them.
    app.formatter(std::make_shared<Formatter>());
    app.allow_windows_style_options(false); // "/x" is a path on every target, not an option
    app.set_version_flag("--version", "panelhost " VELKO_VERSION, "prints the version");
    // Exactly one command: parse() throws when there is none, which is what lets `chosen` be used
    // without a null test below.
    app.require_subcommand(1);
    app.footer("Each command's options: panelhost help COMMAND (or panelhost COMMAND --help).\n"
               "Exit status: 0 done, 1 a command failed, 2 bad usage or malformed input.");
    // Declared before the commands, which refer to it, and so destroyed after them.
    Options options;
    // A braced list is evaluated from left to right, so the commands are added to the reader in
    // this order.
    const std::vector<Subcommand> commands = {
        run_command(app, options.run),
        render_command(app, options.render),
        sheet_command(app, options.sheet),
        animate_command(app, options.animate),
        bench_command(app, options.bench, options.bench_scale),
        serve_command(app, options),
        replay_command(app, options),
        live_command(app, options),
    };

    // Answered here, as words[1] is read below without another test.
    if (argc < 2) {
        return usage_error(app, "no command");
    }
    // A copy, so that "help COMMAND" can be rewritten below without touching argv.
    std::vector<const char*> words(argv, argv + argc);
    // "help" is listed so that a misspelling such as "hlep" can be matched to it, though it is not
    // a command of the reader.
    std::vector<std::string> names = {"help"};
    for (const Subcommand& command : commands) {
        names.push_back(command.app->get_name());
    }
    const auto unknown_command = [&app, &names](const std::string& word) {
        return usage_error(app, "unknown command " + velko::quoted_word(word) + velko::did_you_mean(word, names));
    };
    // Leaves out "help", which is in the list for suggestions only; "help help" is therefore an
    // unknown command.
    const auto is_command = [&names](const std::string& word) {
        return word != "help" && std::find(names.begin(), names.end(), word) != names.end();
    };
    // help: the commands; help COMMAND: what COMMAND --help says.
    if (std::string(words[1]) == "help") {
        // Filled only for exactly three words. With more the topic stays empty, and the test for
        // too many words below answers.
        const std::string topic = words.size() == 3 ? words[2] : "";
        if (words.size() == 2 || topic == "--help" || topic == "-h") {
            std::fputs(app.help().c_str(), stdout);
            return 0;
        }
        if (words.size() > 3) {
            return usage_error(app, "help takes one command (panelhost help COMMAND)");
        }
        if (!is_command(topic)) {
            return unknown_command(topic);
        }
        // Turns "panelhost help render" into "panelhost render --help" in place. Exactly three
        // words are left at this point, so the length stays right and parse() does the rest.
        words[1] = words[2];
        words[2] = "--help";
    }
    // Read after the rewriting, so for "help render" this is "render".
    const std::string first = words[1];
    // Caught before CLI11 sees it, to give a suggestion. Words that begin with a dash, such as
    // --version, and an empty word go on to the parser.
    if (!first.empty() && first[0] != '-' && !is_command(first)) {
        return unknown_command(first);
    }
    const Subcommand* chosen = nullptr;
    try {
        app.parse(int(words.size()), words.data());
        for (const Subcommand& command : commands) {
            if (command.app->parsed()) {
                chosen = &command;
                // Called inside this try, so that what a check throws is reported in the same way
                // as CLI11's own errors.
                if (command.check) {
                    command.check();
                }
            }
        }
    } catch (const CLI::CallForHelp& e) {
        // Help and version requests are exceptions derived from ParseError, so they have to be
        // caught ahead of it; otherwise they would be reported as usage errors. exit() prints the
        // text and gives status 0.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // False when the line starts with an option. The program's own options are then searched,
        // from word 1 and not from word 2.
        const bool command = !first.empty() && first[0] != '-';
        // The lookup throws for a name it does not know, but a first word without a dash has
        // passed is_command by now. The empty word is kept out by the test above.
        const CLI::App& read = command ? *app.get_subcommand(first) : app;
        const std::string unknown = unknown_option(read, words, command ? 2 : 1);
        // A misspelled option found on the line takes precedence over CLI11's message, which may
        // only describe what followed from it.
        return usage_error(app, unknown.empty() ? e.what() : unknown);
    } catch (const Error& e) {
        return report(e);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "panelhost: %s\n", e.what());
        return Error::FAILED;
    }
    // No path ends in an uncaught exception: whatever escapes a command is a
    // message and exit status 1 (or the status an Error carries).
    try {
        // `chosen` is set here: a line without a command has already left through one of the
        // handlers above.
        return chosen->run();
    } catch (const Error& e) {
        // Puts out what the command had printed before it failed, so that it comes ahead of the
        // message when both streams go to one place.
        std::fflush(stdout);
        return report(e);
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to stand before that one. The
        // message is a fixed text, which needs no string to be built when memory has run out.
        std::fflush(stdout);
        std::fputs("panelhost: out of memory\n", stderr);
        return Error::FAILED;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "panelhost: %s\n", e.what());
        return Error::FAILED;
    } catch (...) {
        // Reached by a thrown value that is not a std::exception; there is no text to take from
        // it, so the message is a fixed one.
        std::fflush(stdout);
        std::fputs("panelhost: stopped by an unexpected error\n", stderr);
        return Error::FAILED;
    }
}
