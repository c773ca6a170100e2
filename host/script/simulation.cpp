// The simulation behind every front end, and the script's commands on it.
#include "script/simulation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "common/json.h"
#include "common/text.h"
#include "common/warnings.h"
#include "panel/panel_render.h"
#include "script/answers.h"
#if defined(VELKO_FLIGHT_REPLAY)
#include "script/flight_replay.h"
#endif

namespace velko {

namespace {

// Updates in steps, so that a long run can show how far it is: once it has
// taken a second, a bar on stderr redrawn in place (and cleared at the end).
void run_updates(Host& host, uint64_t count, bool progress)
{
    constexpr uint64_t STEP = 1024;
    constexpr int WIDTH = 40;
    // Without progress, or for at most 1024 updates, the host gets the whole count in one call and
    // the clock is never read.
    if (!progress || count <= STEP) {
        host.update(count);
        return;
    }
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto shown = start;
    bool showing = false;
    for (uint64_t done = 0; done < count;) {
        // The last step takes what is left: 2500 updates run as 1024, 1024 and 452.
        const uint64_t n = std::min(STEP, count - done);
        host.update(n);
        done += n;
        const auto now = Clock::now();
        // Nothing is drawn in the first second, and redraws are at least 200 ms apart, so fast
        // steps do not flood stderr.
        if (now - start >= std::chrono::seconds(1) && (!showing || now - shown >= std::chrono::milliseconds(200))) {
            // `done` never exceeds `count`, so this stays within 0 to 40 and the subtraction below
            // cannot go negative. 512000 of 1024000 fills 20.
            const int filled = int(double(done) / double(count) * WIDTH);
            std::fprintf(stderr, "\rupdate [%s%s] %llu/%llu", std::string(size_t(filled), '#').c_str(),
                         std::string(size_t(WIDTH - filled), '.').c_str(), static_cast<unsigned long long>(done),
                         static_cast<unsigned long long>(count));
            std::fflush(stderr);
            shown = now;
            showing = true;
        }
    }
    if (showing) {
        // Overwrites the line with 80 spaces. The longest bar, with ten-digit counts, is 71
        // characters, so nothing of it stays behind.
        std::fprintf(stderr, "\r%*s\r", WIDTH + 40, "");
        std::fflush(stderr);
    }
}

// Compared only between commands, so one command with a long answer can take the text well past
// this 1 MiB.
constexpr size_t OUTPUT_FLUSH_BYTES = 1 << 20;

} // namespace

std::vector<std::string> program_modules()
{
    std::vector<std::string> paths;
    std::error_code error;
    // With the error code given, a folder that cannot be opened yields an empty list instead of an
    // exception. The match on the extension is case-sensitive.
    for (const auto& entry : std::filesystem::directory_iterator(program_folder(), error)) {
        if (entry.path().extension() == ".gau") {
            paths.push_back(entry.path().string());
        }
    }
    // Directory order is unspecified; sorting gives the same load order on every run.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// modules_ refers to *own_modules_, so own_modules_ has to be declared before it in the class:
// members are initialised in declaration order, whatever this list says.
Simulation::Simulation(size_t events_kept)
    : own_modules_(std::make_unique<ModuleCache>()), modules_(*own_modules_), events_kept_(events_kept)
{
}

// The cache is borrowed and must outlive the simulation.
Simulation::Simulation(ModuleCache& modules, size_t events_kept) : modules_(modules), events_kept_(events_kept) {}

// Loads in the order given and stops at the first module that cannot be opened; those before it
// stay loaded in the host.
void Simulation::load_modules(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        std::string error;
        const LoadedModule* module = modules_.open(path, error);
        if (module == nullptr) {
            throw Error(error);
        }
        host_.load(*module);
    }
}

const WindowLayout& Simulation::load_panel(const std::string& path)
{
    PanelFile file = open_panel_file(path, loading_, [this](const std::string& module, std::string& error) {
        return modules_.open(module, error);
    });
    return load_panel(file, loading_);
}

const WindowLayout& Simulation::load_panel(PanelFile& file, const PanelLoading& loading)
{
    std::vector<PanelWarning> warnings = file.warnings;
    panels_ = load_panel_file(file, host_, loading, warnings);
    config_ = file.config;
    // A stable sort keeps warnings of the same line in the order they were raised.
    std::stable_sort(warnings.begin(), warnings.end(),
                     [](const PanelWarning& a, const PanelWarning& b) { return a.line < b.line; });
    if (warn_) {
        for (const PanelWarning& warning : warnings) {
            warn_(warning);
        }
    } else {
        for (const std::string& line : grouped_warnings(warnings, loading.verbose)) {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }
    const WindowLayout& main = panels_->main();
    // Thrown only after the warnings are out and panels_ and config_ are replaced, so a caller
    // that catches it finds the new panel in place, not the previous one. Only the main window's
    // problem is raised here.
    if (main.problem) {
        throw *main.problem;
    }
    return main;
}

std::string Simulation::panel_summary() const
{
    // A panel given through set_panel has no config_, so it gets an empty summary and
    // print_panel_summary prints nothing.
    if (!panels_ || !config_) {
        return std::string();
    }
    size_t gauges = 0;
    std::vector<std::string> placeholders;
    for (const WindowLayout& window : panels_->windows) {
        for (const PlacedGauge& placed : window.gauges) {
            ++gauges;
            if (placed.gauge == nullptr) {
                placeholders.push_back(quoted_word(placed.placeholder, "", QUOTED_PATH_MOST_BYTES));
            }
        }
    }
    return gauges_summary(panels_->path, gauges, placeholders);
}

void Simulation::print_panel_summary() const
{
    const std::string summary = panel_summary();
    if (!summary.empty()) {
        std::fprintf(stderr, "%s\n", summary.c_str());
    }
}

const WindowLayout& Simulation::set_panel(WindowLayout panel)
{
    // Braced initialisers are evaluated left to right, so the path is copied before the panel is
    // moved from.
    panels_ = PanelLayout{panel.path, {std::move(panel)}};
    // The old configuration would describe windows of a panel that is gone, and read() would pass
    // it on to check `window ID` against.
    config_.reset();
    return panels_->main();
}

// Gives the parser the state as it is now, so a script read later may use gauges, a panel or a
// flight log that an earlier one brought in. No command runs here.
Script Simulation::read(const std::string& bytes, const std::string& name)
{
    ScriptContext context;
    context.name = name;
    for (const auto& gauge : host_.gauges()) {
        context.gauges.push_back(gauge->name);
    }
    context.panel = panels_.has_value();
    context.panel_config = config_;
    context.panels = loading_;
    context.flight = flight_;
    return Script{name, parse_script(bytes, modules_, context)};
}

void Simulation::run(const Script& script, std::string& out, const OutputFlush& flush)
{
    for (const Command& command : script.commands) {
        try {
            run(command, out);
        } catch (const Error& e) {
            // Events the failing command raised before it threw are logged too. The new error adds
            // the script's name and line and keeps the exit status.
            log_events();
            throw Error(script.name, command.line, e.what(), e.exit_status());
        }
        log_events();
        // `out` is not cleared here; the callback has to empty it, or it is called again after
        // every further command. Text below the threshold at the end is left in `out` for the
        // caller.
        if (flush && out.size() >= OUTPUT_FLUSH_BYTES) {
            flush(out);
        }
    }
}

std::string Simulation::run(const std::string& line)
{
    std::string out;
    run(read(line), out);
    return out;
}

void Simulation::on_frame(FrameSink sink, double scale)
{
    frame_sink_ = std::move(sink);
    frame_scale_ = scale;
}

void Simulation::log_events()
{
    // Numbers keep rising and are not reused when entries are dropped, which lets events_listed_
    // mark a place in the log however much has been cut from its front.
    for (const EventRecord& event : host_.take_events()) {
        log_.push_back(LoggedEvent{++events_logged_, event});
    }
    // With no limit set, entries stay until they have been listed: with 3 as the last listed, 2 to
    // 5 shrink to 4 and 5. With a limit, the newest are kept, listed or not: at 100, a log of 130
    // loses its first 30.
    if (events_kept_ == 0) {
        while (!log_.empty() && log_.front().number <= events_listed_) {
            log_.pop_front();
        }
    } else if (log_.size() > events_kept_) {
        log_.erase(log_.begin(), log_.end() - std::ptrdiff_t(events_kept_));
    }
}

const std::deque<LoggedEvent>& Simulation::events()
{
    log_events();
    return log_;
}

void Simulation::list_events_from_now()
{
    // Events still waiting in the host must be numbered first, or they would land after the mark
    // and be listed later.
    log_events();
    events_listed_ = events_logged_;
}

GaugeState& Simulation::gauge(const Command& command)
{
    GaugeState* gauge = host_.find_gauge(command.gauge);
    if (gauge == nullptr) {
        throw Error("unknown gauge " + quoted_word(command.gauge));
    }
    return *gauge;
}

void Simulation::run_on_panel(const Command& c, std::string& out)
{
    const WindowLayout* found = c.window ? panels_->find(std::to_string(*c.window)) : &panels_->main();
    if (found == nullptr) {
        throw Error("the panel has no window " + std::to_string(*c.window));
    }
    const WindowLayout& panel = *found;
    SINT32 gx = 0, gy = 0;
    switch (c.op) {
    case Op::render:
        write_png(render_panel(panel, light_, c.scale), c.text);
        out += c.window ? answers::render_window(*c.window, c.text) : answers::render("panel", c.text);
        break;
    case Op::click: {
        const PlacedGauge* placed = panel.gauge_at(c.x, c.y, gx, gy);
        std::vector<EventRecord> raised;
        // A placeholder has a place but no gauge. The host is then left alone, and the answer
        // still gets the place that was hit.
        if (placed != nullptr && placed->gauge != nullptr) {
            raised = host_.click(*placed->gauge, gx, gy, c.button);
        }
        out += answers::panel_click(c.window, c.x, c.y, placed, gx, gy, c.button, raised);
        break;
    }
    case Op::hover: {
        const PlacedGauge* placed = panel.gauge_at(c.x, c.y, gx, gy);
        HoverResult result;
        if (placed != nullptr && placed->gauge != nullptr) {
            result = host_.hover(*placed->gauge, gx, gy);
        }
        out += answers::panel_hover(c.window, c.x, c.y, placed, gx, gy, result);
        break;
    }
    case Op::show:
        // Covers the whole layout whichever window was named, though an unknown window has already
        // thrown above.
        out += answers::panel_show(*panels_);
        break;
    default:
        break;
    }
}

// replay, play, seek: the log's time after them, and its clock. The log's
// warnings go to stderr once, when its `replay` runs.
void Simulation::run_flight(const Command& c, std::string& out)
{
#if defined(VELKO_FLIGHT_REPLAY)
    FlightReplay& flight = *c.flight;
    if (c.op == Op::replay) {
        for (const std::string& warning : flight.warnings()) {
            std::fprintf(stderr, "%s\n", warning.c_str());
        }
        // Kept for scripts read later, whose `play` and `seek` then need no `replay` of their own.
        // Those commands use the log they carry, not this member.
        flight_ = c.flight;
        flight.start(host_);
        out += answers::flight("replay", json::string(c.text), flight.duration(), flight.time(), flight.clock_text());
        return;
    }
    if (c.op == Op::play) {
        // Seconds become whole updates, rounded to the nearest: at 18 a second, 2.5 gives 45, and
        // 0.1 gives 1.8, so 2.
        flight.play(host_, uint64_t(std::llround(c.value * UPDATES_PER_SECOND)));
    } else {
        flight.seek(host_, c.value);
    }
    out += answers::flight(c.op == Op::play ? "play" : "seek", json::number(c.value), std::nullopt, flight.time(),
                           flight.clock_text());
#else
    (void)c, (void)out;
    throw Error("flight logs are replayed by the native panelhost");
#endif
}

void Simulation::run(const Command& c, std::string& out)
{
    // These commands dereference panels_, so an empty one has to be caught first. A `panel`
    // command must come with on_panel unset, or it would never reach its case below.
    if ((c.on_panel || c.op == Op::frame) && !panels_) {
        throw Error("no panel is laid out");
    }
    if (c.on_panel) {
        run_on_panel(c, out);
        return;
    }
    switch (c.op) {
    case Op::load:
        // An empty module_path means checking settled on no file, so the name is resolved now.
        load_modules({c.module_path.empty() ? resolve_module_path(c.text) : c.module_path});
        break;
    case Op::set:
        host_.set_variable(c.number, c.value);
        break;
    case Op::fail:
        host_.set_failure(c.number, c.on);
        break;
    case Op::light:
        light_ = c.light;
        break;
    case Op::update:
        run_updates(host_, c.count, update_progress_);
        break;
    case Op::service:
        host_.service(gauge(c), c.service_id);
        break;
    case Op::call: {
        GaugeState& g = gauge(c);
        // The call runs while the arguments are evaluated, so the answer is written from the state
        // it leaves behind. Click and hover below work the same way.
        out += answers::call(g, c.routine, host_.call(g, c.routine, c.number), host_);
        break;
    }
    case Op::click: {
        GaugeState& g = gauge(c);
        out += answers::click(g, c.x, c.y, c.button, host_.click(g, c.x, c.y, c.button));
        break;
    }
    case Op::hover: {
        GaugeState& g = gauge(c);
        out += answers::hover(g, c.x, c.y, host_.hover(g, c.x, c.y));
        break;
    }
    case Op::show:
        out += answers::show(gauge(c));
        break;
    case Op::events: {
        std::vector<EventRecord> listed;
        // events() first takes in what the host still holds. With 4 as the last listed and 7
        // logged, this lists 5, 6 and 7 and moves the mark to 7; a second `events` straight after
        // lists nothing.
        for (const LoggedEvent& logged : events()) {
            if (logged.number > events_listed_) {
                listed.push_back(logged.event);
            }
        }
        events_listed_ = events_logged_;
        out += answers::events(listed);
        break;
    }
    case Op::render: {
        GaugeState& g = gauge(c);
        write_png(render_gauge(g, light_), c.text);
        out += answers::render(g.name, c.text);
        break;
    }
    case Op::panel:
        // The panel is laid out before the answer is built, so a failed load adds no text.
        out += answers::panel(c.text, load_panel(*c.panel_file, c.loading));
        break;
    case Op::variables:
        out += answers::variables(host_);
        break;
    case Op::replay:
    case Op::play:
    case Op::seek:
        run_flight(c, out);
        break;
    case Op::frame:
        // Counted even without a sink, so the answers number frames alike whether or not anyone
        // receives the pictures.
        ++frames_;
        if (frame_sink_) {
            frame_sink_(render_panel(panels_->main(), light_, frame_scale_), c.delay_ms);
        }
        out += answers::frame(frames_);
        break;
    }
}

} // namespace velko
