// panelhost live.
#include "cli/live_command.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

#include "cli/commands.h"
#include "cli/frame_output.h"
#include "common/error.h"
#include "common/json.h"
#include "common/output_file.h"
#include "core/host.h"
#include "draw/video.h"
#include "draw/workers.h"
#include "live/flight_recorder.h"
#include "live/live_flight.h"
#include "live/serve.h"
#include "live/stop_signal.h"
#include "panel/layout.h"
#include "panel/panel_compositor.h"
#include "replay/replay.h"
#include "script/simulation.h"

namespace velko {

namespace {

// The loop picks the updates that get a frame by whole-number remainders, so it needs the rate as
// an int.
constexpr int UPDATES = int(UPDATES_PER_SECOND); // a second's host updates
constexpr int PICTURE_FPS = 2;
constexpr double PICTURE_SCALE = 0.5;
constexpr double VIDEO_SCALE = 1.0;
constexpr unsigned MAX_DRAWING_THREADS = 4;
constexpr double BEHIND_WARNING_SECONDS = 1.0;

[[noreturn]] void refuse(const std::string& message) { throw Error(message, Error::BAD_INPUT); }

// The machine's clock, "hh:mm:ss".
std::string wall_clock()
{
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// True for two spellings of one path: with an existing folder out, "out/a.png" and
// "out/../out/a.png" both resolve to the same file. The file itself need not exist yet, and the
// error_code forms keep an unreadable path from throwing.
bool same_path(const std::string& a, const std::string& b)
{
    std::error_code error;
    return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
}

} // namespace

int live_command(const LiveOptions& o)
{
    // The source is opened before an option is checked, so one that cannot be opened is reported
    // ahead of a bad output.
    return live_command(o, feed::open_source(o.source, o.mapping, o.address));
}

int live_command(const LiveOptions& o, std::unique_ptr<feed::LiveSource> source)
{
    // Lives until the function returns, so it spans the loading, the loop and both finish() calls;
    // the loop polls requested().
    StopOnSignal stop;
    const bool video = !o.video.empty();
    const bool folder = !o.frames_dir.empty();
    const std::string picture = o.out;
    // With --record alone this is false: no compositor, drawing threads or output are made, and
    // the loop only updates and records.
    const bool frames = video || folder || !picture.empty();
    const int fps = o.fps.value_or(video ? LIVE_MAX_FPS : PICTURE_FPS);
    // The loop's remainder test and the division 1000 / fps below both rely on this range.
    if (fps < 1 || fps > LIVE_MAX_FPS) {
        refuse("--fps " + std::to_string(fps) + ": 1 to " + std::to_string(LIVE_MAX_FPS) + " frames a second");
    }
    const std::string panel_path = o.panel.empty() ? default_live_panel() : o.panel;
    if (panel_path.empty()) {
        refuse("no panel file: name one with --panel FILE (panel/panel.cfg is not here)");
    }

    // The outputs are refused before the panel is loaded: one that is an
    // input of the run or the other output, one that cannot be written.
    const std::string& frames_file = video ? o.video : picture;
    if (video) {
        video_muxer(o.video); // the name's container, or a refusal that lists them
    }
    const std::vector<std::string> inputs = {o.mapping, panel_path};
    // Empty for a folder or a record-only run; the folder is readied separately below.
    if (!frames_file.empty()) {
        check_output(frames_file, inputs);
    }
    if (!o.record.empty()) {
        if (!frames_file.empty() && same_path(o.record, frames_file)) {
            refuse(o.record + ": is the same file as the frames' output; name another record");
        }
        check_output(o.record, inputs);
    }
    // With --overwrite this removes earlier frames, so it waits until the other outputs have
    // passed their checks.
    if (folder) {
        prepare_frames_folder(o.frames_dir, 5, o.overwrite);
    }

    const double scale = o.scale.value_or(video ? VIDEO_SCALE : PICTURE_SCALE);
    Simulation simulation;
    simulation.set_loading(o.loading);
    const WindowLayout& panel = simulation.load_panel(panel_path);
    Host& host = simulation.host();

    // The flight owns the source from here on and `source` is null, so later uses go through
    // flight.source().
    LiveFlight flight(std::move(source));
    const std::string where = flight.source().where();
    std::unique_ptr<PanelCompositor> compositor;
    std::unique_ptr<Workers> workers;
    std::unique_ptr<FrameOutput> output;
    if (frames) {
        compositor = std::make_unique<PanelCompositor>(panel, scale);
        workers = std::make_unique<Workers>(Workers::suggested(host.gauges().size(), MAX_DRAWING_THREADS));
        if (video) {
            output = video_output(o.video, compositor->width(), compositor->height(), fps);
        } else if (folder) {
            output = folder_output(o.frames_dir);
        } else {
            // Whole milliseconds, rounded down: 2 frames a second gives 500, 18 gives 55.
            output = animation_output(picture, uint32_t(1000 / fps));
        }
    }
    std::unique_ptr<FlightRecorder> recorder;
    if (!o.record.empty()) {
        recorder = std::make_unique<FlightRecorder>(o.record, flight.source().driven());
    }

    // Update k runs at k / 18 s of wall time; the last at --seconds.
    const uint64_t last = o.seconds ? uint64_t(std::llround(*o.seconds * UPDATES_PER_SECOND)) : UINT64_MAX;
    // Also ends a run without --seconds. A record-only run draws nothing, so this cap does not end
    // it.
    const uint64_t most_frames = replay::MAX_REPLAY_FRAMES;
    std::fprintf(stderr, "panelhost: live from %s; %s\n", where.c_str(),
                 o.seconds ? ("for " + replay::format_number(*o.seconds) + " s, Ctrl-C stops it sooner").c_str()
                           : "Ctrl-C stops it");
    const auto tick = std::chrono::duration<double>(UPDATE_SECONDS);
    const auto start = std::chrono::steady_clock::now();
    uint64_t drawn = 0;
    bool warned_behind = false;
    // Update 0 runs at once on what start() sets; apply() takes over from update 1.
    flight.start(host);
    for (uint64_t k = 0;; ++k) {
        if (k > 0) {
            // Counted from the start and not from the update before, so late wake-ups do not add
            // up: update 36 is due at 2 s however late 35 was. Overdue updates run without
            // sleeping until they catch up, and none is skipped.
            const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(tick * double(k));
            const auto now = std::chrono::steady_clock::now();
            if (now < due) {
                std::this_thread::sleep_until(due);
            } else if (!warned_behind && now - due > std::chrono::duration<double>(BEHIND_WARNING_SECONDS)) {
                warned_behind = true;
                std::fprintf(stderr,
                             "panelhost: warning: the frames take longer to draw than the flight goes on: the "
                             "updates run behind the wall clock (a lower --fps or --scale keeps up)\n");
            }
            // Asked again after the sleep, so a signal that came meanwhile stops the run before
            // another update.
            if (StopOnSignal::requested()) {
                break;
            }
            flight.apply(host);
        }
        host.update(1);
        for (const std::string& warning : flight.source().take_warnings()) {
            std::fprintf(stderr, "%s\n", warning.c_str());
        }
        const double t = double(k) / UPDATES_PER_SECOND;
        if (recorder) {
            recorder->add(t, flight.values());
        }
        // Spreads fps frames evenly over 18 updates. At 2 a second k = 0, 9, 18 are drawn; at 5, k
        // = 0, 4, 8, 11, 15, then 18 (4 * 5 % 18 = 2, below 5).
        if (output && (k * uint64_t(fps)) % UPDATES < uint64_t(fps)) {
            compositor->compose(Light::day, workers->helpers() > 0 ? workers.get() : nullptr);
            Image frame = compositor->image(Light::day);
            std::string label = wall_clock() + " " + elapsed_text(t);
            if (flight.signal() != feed::Signal::live) {
                label += " " + std::string(feed::signal_text(flight.signal()));
            }
            label_frame(frame, scale, label);
            output->add(frame);
            ++drawn;
        }
        // Tested after the update, so update `last` still runs: --seconds 1 gives updates 0 to 18,
        // 19 in all, and 3 frames at 2 a second.
        if (k >= last || drawn >= most_frames || StopOnSignal::requested()) {
            break;
        }
    }
    if (output) {
        output->finish();
    }
    if (recorder) {
        recorder->finish();
    }
    int status = 0;
    if (output) {
        status = print_written("live", json::string(o.source), folder ? o.frames_dir : frames_file, folder, drawn);
    }
    if (recorder) {
        std::printf("{\"live\":%s,\"record\":%s,\"rows\":%zu}\n", json::string(o.source).c_str(),
                    json::string(o.record).c_str(), recorder->rows());
        // A failed flush turns success into 1; a status already set by print_written stays.
        status = std::fflush(stdout) == 0 ? status : 1;
    }
    return status;
}

} // namespace velko
