// panelhost replay.
#include "cli/replay_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "cli/commands.h"
#include "cli/frame_output.h"
#include "cli/replay_check.h"
#include "common/error.h"
#include "common/json.h"
#include "common/output_file.h"
#include "core/host.h"
#include "draw/video.h"
#include "live/serve.h"
#include "draw/workers.h"
#include "panel/layout.h"
#include "panel/panel_compositor.h"
#include "replay/replay.h"
#include "replay/variables.h"
#include "script/flight_replay.h"
#include "script/simulation.h"

namespace velko {

namespace {

constexpr uint32_t PICTURE_FRAME_MS = uint32_t(1000.0 / REPLAY_PICTURE_FPS);
constexpr unsigned MAX_DRAWING_THREADS = 4;

[[noreturn]] void refuse(const std::string& message) { throw Error(message, Error::BAD_INPUT); }

// v to three significant digits, rounded up or down, in the project's format.
std::string rounded(double v, bool up)
{
    const double unit = std::pow(10.0, std::floor(std::log10(v)) - 2.0);
    const double r = (up ? std::ceil(v / unit) : std::floor(v / unit)) * unit;
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", r);
    return replay::format_number(std::strtod(text, nullptr));
}

// The frames of the replay; above the most a replay draws, refused with the
// --to and the --speed that keep within it.
std::uint64_t frames_of(double from, double to, double played, double fps, double speed)
{
    if (const std::optional<std::uint64_t> count = replay::frame_count(0.0, played, fps, speed)) {
        return *count;
    }
    const double most = double(replay::MAX_REPLAY_FRAMES);
    std::string message = "--speed " + replay::format_number(speed) + " from " + replay::format_number(from) + " to " +
                          replay::format_number(to) + " s makes more than the " +
                          std::to_string(replay::MAX_REPLAY_FRAMES) +
                          " frames a replay draws: end sooner with --to (at most " +
                          rounded((most - 1.0) * speed / fps, false) + " s after --from at this speed)";
    if (const double fastest = played * fps / (most - 1.0); fastest <= REPLAY_MAX_SPEED) {
        message += " or play faster with --speed " + rounded(fastest, true) + " or more";
    }
    refuse(message);
}

} // namespace

std::string default_replay_output(const std::string& log)
{
    return std::filesystem::path(log).filename().replace_extension(".png").string();
}

int replay_command(const ReplayOptions& o)
{
    if (o.check) {
        return replay_check(o);
    }
    FlightReplay flight(o.log, o.mapping);
    // The frames pass over the gaps themselves (played_time below, at a
    // frame's step); the updates between two frames play what lies between.
    flight.keep_gaps(true);
    const double from = o.from.value_or(0.0);
    const double to = o.to.value_or(flight.duration());
    for (const auto& [name, t] : {std::pair<const char*, double>{"--from", from}, {"--to", to}}) {
        if (!(t >= 0.0) || t > flight.duration()) {
            refuse(std::string(name) + " " + replay::format_number(t) + " is not within the log (0 to " +
                   replay::format_number(flight.duration()) + " s)");
        }
    }
    if (to < from) {
        refuse("--to " + replay::format_number(to) + " comes before --from " + replay::format_number(from));
    }
    const bool video = !o.video.empty();
    const double fps = video ? REPLAY_VIDEO_FPS : REPLAY_PICTURE_FPS;
    // Frame k shows the log at from + k * speed / fps, after the host has
    // run every update up to there; the first after the panel has settled
    // on the values at `from`.
    const replay::PlayedTime played_time = flight.played_time(from, to, o.speed / fps, o.keep_gaps);
    const std::uint64_t total = frames_of(from, to, played_time.length(), fps, o.speed);
    const std::string panel_path = o.panel.empty() ? default_live_panel() : o.panel;
    if (panel_path.empty()) {
        refuse("no panel file: name one with --panel FILE (panel/panel.cfg is not here)");
    }

    // The output is refused before a frame is drawn: one that is an input
    // of the run, one that cannot be written.
    const std::string picture = o.out.empty() ? default_replay_output(o.log) : o.out;
    if (video) {
        video_muxer(o.video); // the name's container, or a refusal that lists them
    }
    if (o.frames_dir.empty()) {
        check_output(video ? o.video : picture, {o.log, o.mapping, panel_path});
    } else {
        prepare_frames_folder(o.frames_dir, 5, o.overwrite);
    }

    for (const std::string& line : replay_summary_lines(flight.summary())) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    for (const std::string& warning : warnings_beyond_summary(flight.summary(), flight.warnings())) {
        std::fprintf(stderr, "%s\n", warning.c_str());
    }

    const double scale = o.scale.value_or(video ? REPLAY_VIDEO_SCALE : REPLAY_PICTURE_SCALE);

    Simulation simulation;
    simulation.set_loading(o.loading);
    const WindowLayout& panel = simulation.load_panel(panel_path);
    Host& host = simulation.host();

    // render_panel's pictures, redrawn only where a gauge changed.
    PanelCompositor compositor(panel, scale);
    const unsigned threads = o.threads > 0 ? o.threads : Workers::cores();
    Workers workers(Workers::suggested(host.gauges().size(), std::min(MAX_DRAWING_THREADS, threads - 1)));
    std::unique_ptr<FrameOutput> output;
    if (video) {
        output = video_output(o.video, compositor.width(), compositor.height(), REPLAY_VIDEO_FPS);
    } else if (!o.frames_dir.empty()) {
        output = folder_output(o.frames_dir, threads);
    } else {
        output = animation_output(picture, PICTURE_FRAME_MS, threads);
    }
    flight.start(host, from);
    flight.settle(host);
    uint64_t played = 0;
    double stretch_start = from;
    show_progress("replay", 0, total);
    try {
        for (std::uint64_t k = 0; k < total; ++k) {
            double stretch = from;
            const double t = played_time.at(double(k) * o.speed / fps, stretch);
            if (stretch != stretch_start) {
                // Past a gap passed over: on from the row after it.
                flight.seek(host, stretch);
                stretch_start = stretch;
                played = 0;
            }
            const uint64_t due = uint64_t(std::llround((t - stretch) * UPDATES_PER_SECOND));
            flight.play(host, due - played);
            played = due;
            compositor.compose(Light::day, workers.helpers() > 0 ? &workers : nullptr);
            Image frame = compositor.image(Light::day);
            label_frame(frame, scale, flight.clock_text() + " " + elapsed_text(flight.time()));
            output->add(frame);
            show_progress("replay", k + 1, total);
        }
        output->finish();
    } catch (...) {
        if (stderr_is_terminal()) {
            std::fputc('\n', stderr); // after the bar
        }
        throw;
    }
    if (stderr_is_terminal()) {
        std::fputc('\n', stderr);
    }
    const bool folder = !o.frames_dir.empty();
    const std::string& written = video ? o.video : folder ? o.frames_dir : picture;
    return print_written("replay", json::string(o.log), written, folder, total);
}

} // namespace velko
