// panelhost's commands that draw and run, each on one Simulation.
#include "cli/commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "common/json.h"
#include "common/output_file.h"
#include "common/suggest.h"
#include "common/text.h"
#include "draw/apng.h"
#include "panel/panel_render.h"
#include "panel/screen.h"
#include "panel/sheet.h"
#include "script/simulation.h"

namespace velko {

namespace {

constexpr int PROGRESS_WIDTH = 40; // characters of the progress bar

// Empties the text after writing it, so the same string can go on collecting answers and nothing
// is printed twice. run_command hands this function to Simulation::run as its sink and calls it
// again for what is left over.
void write_stdout(std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    text.clear();
}

// Settings go in by the order of the vector. render_command calls this after loading and before
// host().update(), so that the updates already run on these values.
void apply(Simulation& simulation, const std::vector<Setting>& settings)
{
    for (const Setting& setting : settings) {
        if (setting.no_data) {
            simulation.host().mark_no_data(setting.token);
        } else {
            simulation.host().set_variable(setting.token, setting.value);
        }
    }
}

// "frame-" `digits` digits ".png".
bool frame_name(const std::string& name, int digits)
{
    // The length is compared first: it guarantees that head and tail cannot overlap and that the
    // digit range below is valid. With digits = 3 a name has 6 + 3 + 4 = 13 characters, so
    // "frame-012.png" passes and "frame-0012.png" does not.
    const std::string head = "frame-", tail = ".png";
    if (name.size() != head.size() + size_t(digits) + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    return std::all_of(name.begin() + long(head.size()), name.end() - long(tail.size()),
                       [](char c) { return c >= '0' && c <= '9'; });
}

bool png_file_at(const std::filesystem::path& path)
{
    // Looks at the first four bytes only. A file that cannot be opened or is shorter than that
    // fails the read and counts as no PNG.
    std::ifstream file(path, std::ios::binary);
    char start[4] = {};
    return file.read(start, 4) && std::string(start, 4) == "\x89PNG";
}

} // namespace

// Works in the order list, refuse, check, remove: no file is deleted until every test has passed,
// so a refusal leaves the folder's earlier frames complete.
void prepare_frames_folder(const std::string& dir, int digits, bool overwrite)
{
    namespace fs = std::filesystem;
    // With an error_code these calls report failure instead of throwing. A folder that could not
    // be made simply yields no frames here, and the check_output call below is what tests the
    // place.
    std::error_code error;
    fs::create_directories(dir, error);
    std::vector<fs::path> frames;
    if (fs::is_directory(dir, error)) {
        for (const fs::directory_entry& e : fs::directory_iterator(dir, error)) {
            if (frame_name(e.path().filename().string(), digits)) {
                frames.push_back(e.path());
            }
        }
    }
    // A directory is listed in no particular order. As all names have the same number of digits,
    // sorting puts the lowest frame first for the message: 000 to 011 gives "frame-000.png and 11
    // more".
    std::sort(frames.begin(), frames.end());
    if (!frames.empty() && !overwrite) {
        throw Error(quoted_word(dir, "", QUOTED_PATH_MOST_BYTES) + ": holds frames already (" +
                        frames.front().filename().string() + " and " + std::to_string(frames.size() - 1) +
                        " more); name an empty folder, or add --overwrite",
                    Error::BAD_INPUT);
    }
    check_output((fs::path(dir) / ("frame-" + std::string(size_t(digits), '0') + ".png")).string(), {});
    // A pass of its own before the removing loop, so that one foreign file stops the command with
    // none removed. The link test uses symlink_status because is_regular_file follows links and
    // would accept a link to a regular file.
    for (const fs::path& frame : frames) {
        // Only what a run wrote: a PNG file of its own, not a link or a folder.
        if (fs::is_symlink(fs::symlink_status(frame, error)) || !fs::is_regular_file(frame, error) ||
            !png_file_at(frame)) {
            throw Error(quoted_word(frame.string(), "", QUOTED_PATH_MOST_BYTES) +
                            ": not a frame panelhost wrote; it is left as it is, name another folder",
                        Error::BAD_INPUT);
        }
    }
    for (const fs::path& frame : frames) {
        fs::remove(frame, error);
    }
}

// On a terminal the bar is redrawn in place; into a log it is written a
// line at a time, at every tenth of the way.
void show_progress(const char* command, size_t done, size_t total)
{
    // Integer division rounds down: 5 of 12 frames fill 5 * 40 / 12 = 16 characters. A total of 0
    // shows a full bar instead of dividing by zero. `done` must not exceed `total`, or the count
    // of dots below goes negative and turns into a huge size.
    const int filled = total == 0 ? PROGRESS_WIDTH : int(done * PROGRESS_WIDTH / total);
    static const bool terminal = stderr_is_terminal();
    if (!terminal) {
        // A line is due when this frame enters a new tenth. Of 40 frames, the 4th prints (tenth 1,
        // before 0) and the 5th does not (1 and 1); the last always prints (10 and 9). The
        // size_t(-1) keeps done - 1 from wrapping at 0.
        const size_t tenth = total == 0 ? 10 : done * 10 / total;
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

int print_written(const std::string& command, const std::string& what, const std::string& path, bool folder,
                  std::optional<uint64_t> frames)
{
    // `what` goes in unescaped, which lets it carry a further field: "\"window\",\"window\":3"
    // gives {"render":"window","window":3,"file":"a.png"}.
    std::string line = "{";
    line.append(json::string(command)).append(":").append(what);
    line.append(folder ? ",\"folder\":" : ",\"file\":").append(json::string(path));
    if (frames) {
        line.append(",\"frames\":").append(std::to_string(*frames));
    }
    line.append("}\n");
    write_stdout(line);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int run_command(const RunOptions& options)
{
    Simulation simulation;
    simulation.set_loading(options.loading);
    simulation.show_update_progress(stderr_is_terminal());
    const Script script = simulation.read(read_script_file(options.script), options.script);
    std::string out;
    try {
        simulation.run(script, out, write_stdout);
    } catch (const Error&) {
        // The answers given before the failing line are still printed, and flushed before the
        // caller reports the error. The bare throw passes on the same Error.
        write_stdout(out);
        std::fflush(stdout);
        throw;
    }
    write_stdout(out);
    simulation.print_panel_summary();
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int render_command(const RenderOptions& options)
{
    // The output is checked against the files to be read before anything is loaded, so a refused
    // path costs no work.
    std::vector<std::string> inputs = options.modules;
    inputs.push_back(options.panel);
    check_output(options.out, inputs);
    Simulation simulation;
    simulation.set_light(options.night ? Light::night : Light::day);
    simulation.set_loading(options.loading);
    if (!options.panel.empty()) {
        simulation.load_panel(options.panel);
        const PanelLayout& panels = *simulation.panels();
        // Chosen before the settings and updates, so an unknown window fails early. It is looked
        // up with --screen too, although the screen picture does not use it.
        const WindowLayout* window = &panels.main();
        if (!options.window.empty()) {
            window = panels.find(options.window);
            if (window == nullptr) {
                std::string known;
                for (const WindowLayout& w : panels.windows) {
                    known += (known.empty() ? "" : ", ") + std::to_string(w.number) + " " + w.name();
                }
                throw Error("no window " + quoted_word(options.window) + " in " + options.panel + " (" + known + ")",
                            Error::BAD_INPUT);
            }
        }
        apply(simulation, options.settings);
        simulation.host().update(options.updates);
        if (options.screen_width > 0) {
            // The notice goes to stderr, leaving stdout to the JSON line.
            if (const std::string notice = screen_notice(panels, options.all_windows); !notice.empty()) {
                std::fprintf(stderr, "%s\n", notice.c_str());
            }
            write_png(render_screen(panels, simulation.light(), options.screen_width, options.screen_height,
                                    options.all_windows),
                      options.out);
            simulation.print_panel_summary();
            return print_written("render", "\"screen\"", options.out);
        }
        write_png(render_panel(*window, simulation.light(), options.scale), options.out);
        simulation.print_panel_summary();
        const std::string what = options.window.empty() ? "\"panel\""
                                                        : "\"window\",\"window\":" + std::to_string(window->number);
        return print_written("render", what, options.out);
    }
    std::vector<std::string> paths;
    for (const std::string& name : options.modules) {
        // The gauge folders are searched first; a name not found there, or no folders given, falls
        // back to resolve_module_path.
        const std::string found = options.loading.gauge_folders.empty()
                                      ? std::string()
                                      : find_module_file(name, module_folders(options.loading.gauge_folders));
        paths.push_back(found.empty() ? resolve_module_path(name) : found);
    }
    simulation.load_modules(paths.empty() ? program_modules() : paths);
    apply(simulation, options.settings);
    GaugeState* gauge = simulation.host().find_gauge(options.gauge);
    if (gauge == nullptr) {
        std::vector<std::string> known;
        for (const auto& loaded : simulation.host().gauges()) {
            known.push_back(loaded->name);
        }
        throw Error("no loaded module has a gauge " + quoted_word(options.gauge) +
                    did_you_mean_among(options.gauge, known, "gauges"));
    }
    simulation.host().update(options.updates);
    // A single gauge is drawn without options.scale.
    write_png(render_gauge(*gauge, simulation.light()), options.out);
    return print_written("render", json::string(gauge->name), options.out);
}

int sheet_command(const SheetOptions& options)
{
    check_output(options.out, {options.panel});
    Simulation simulation;
    simulation.set_loading(options.loading);
    simulation.load_panel(options.panel);
    write_png(contact_sheet(simulation.host(), *simulation.panels(), options.scale), options.out);
    simulation.print_panel_summary();
    return print_written("sheet", json::string(options.panel), options.out);
}

int animate_command(const AnimateOptions& options)
{
    Simulation simulation;
    simulation.set_loading(options.loading);
    const Script script = simulation.read(read_script_file(options.script), options.script);
    // Counted before any output is touched: a script without frames must not cost the folder its
    // earlier ones. The total also sets the progress bar's scale.
    size_t total = 0;
    for (const Command& c : script.commands) {
        total += c.op == Op::frame;
    }
    if (total == 0) {
        throw Error(options.script, "the script has no 'frame' line", Error::BAD_INPUT);
    }
    if (!options.out.empty()) {
        check_output(options.out, {options.script});
    }
    if (!options.frames_dir.empty()) {
        // The 3 must agree with "%03zu" below, or a later run would not recognise these frames as
        // its own.
        prepare_frames_folder(options.frames_dir, 3, options.overwrite);
    }
    std::optional<AnimationWriter> animation; // written as the frames come
    if (!options.out.empty()) {
        animation.emplace(options.out);
    }
    size_t done = 0;
    // The callback holds `animation`, `done` and `total` by reference, so they must outlive the
    // run. `done` names the file before it is incremented: the first frame is frame-000.png while
    // the bar shows 1.
    simulation.on_frame(
        [&](const Image& frame, uint32_t delay_ms) {
            if (animation) {
                animation->add(frame, delay_ms);
            }
            if (!options.frames_dir.empty()) {
                char name[32];
                std::snprintf(name, sizeof name, "frame-%03zu.png", done);
                write_png(frame, options.frames_dir + "/" + name);
            }
            show_progress("animate", ++done, total);
        },
        options.scale);
    std::string out;
    show_progress("animate", 0, total);
    try {
        // The script's answers are thrown away, so stdout carries only the lines about what was
        // written.
        simulation.run(script, out, [](std::string& text) { text.clear(); });
    } catch (const Error&) {
        std::fputc('\n', stderr); // after the progress bar
        throw;
    }
    if (stderr_is_terminal()) {
        std::fputc('\n', stderr);
    }
    int status = 0;
    if (animation) {
        // Finished before its line is printed, so the line never announces an incomplete
        // animation.
        animation->finish();
        // The statuses are combined with |= so that a failure on the first line still lets the
        // folder's line be tried, and the result stays 0 or 1.
        status |= print_written("animate", json::string(options.script), options.out, false, done);
    }
    if (!options.frames_dir.empty()) {
        status |= print_written("animate", json::string(options.script), options.frames_dir, true, done);
    }
    simulation.print_panel_summary();
    return status;
}

} // namespace velko
