// `panelhost bench`. Every figure is a median over many samples after a
// warm-up; the cores may be shared, so medians rather than means. Without a
// panel file the gauges lie at their natural sizes and each changed pixel of
// a gauge is copied onto the panel; with one, the panel is drawn as
// render_panel draws it, frame by frame through PanelCompositor.
#include "bench.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "json.h"
#include "module.h"
#include "panel.h"
#include "panel_compositor.h"
#include "script.h"
#include "workers.h"

namespace velko {

namespace {

// Timed frames per run when --frames is absent; the warm-up frames come on top of these.
constexpr int DEFAULT_FRAMES = 300;
constexpr int WARM_UP_FRAMES = 30;
// Batches that are kept. The loop in bench_command runs a tenth more, 550 in all, and drops the
// first 50 as warm-up, so 5000 updates are timed.
constexpr int LOGIC_BATCHES = 500;
constexpr int LOGIC_BATCH_UPDATES = 10;
constexpr int MAX_SCALE = 8; // the built-in layout's
constexpr double MAX_PANEL_SCALE = 16.0; // a panel file's, as render_panel takes it
constexpr double PI = 3.14159265358979323846;
// Counts the bench's own thread, so --threads 64 asks for 63 helpers.
constexpr int MAX_THREADS = 64;
constexpr unsigned DEFAULT_HELPERS = 3; // drawing threads besides the bench's own, at most

// The panel without a panel file: the eleven gauges at their natural sizes,
// the four round instruments of the first module along the top.
struct DefaultPlace {
    // Must name a gauge of a loaded module; lay_out gives up with a HostError otherwise.
    const char* gauge;
    int x, y;
};
// The order is also the order of copying onto the panel. Columns follow from the gauge widths: the
// compass, 118 pixels wide at x 848, ends at 966 where the inclinometer starts, and that one, 100
// wide, ends at 1066. Moving an entry so that two gauges overlap would let a change in one
// overwrite the other, since only changed pixels are copied.
constexpr DefaultPlace DEFAULT_LAYOUT[] = {
    {"Velkoairspeed", 0, 0},      {"Velkopressures", 349, 0},  {"Velkoaltimeter", 698, 0},
    {"Velkotachometer", 1047, 0}, {"Velkofuel", 0, 349},       {"Velkomanpress", 349, 349},
    {"Velkoswitches", 698, 349},  {"Velkocht", 698, 616},      {"Velkowiskey", 848, 616},
    {"Velkoinclinometer", 966, 616}, {"Velkolowfuel", 1066, 616},
};

// Host values that keep every needle, drum, card and ball on the move: each
// swings across its scale on a period of its own (seconds).
struct Swing {
    UINT32 token;
    // The value runs from middle - amplitude to middle + amplitude, once there and back per
    // period.
    double middle, amplitude, period;
};
// The ranges are chosen against the scales. Manifold pressure swings from 800 to 5200 host units,
// which the gauge divides by 75 to get about 10.7 to 69.3, just inside its dial of 10 to 70. Bank
// swings to 25 degrees either way, so the ball also spends time at its 10 degree limit.
constexpr Swing SWINGS[] = {
    {61, 100.0, 70.0, 23.0},     // airspeed, miles per hour
    {74, 5000.0, 4000.0, 200.0}, // altitude, feet
    {76, 29.92, 1.2, 31.0},      // altimeter setting, inches of mercury
    {80, 0.0, 25.0, 7.0},        // bank, degrees
    {146, 400.0, 280.0, 37.0},   // cylinder head temperature, degrees Fahrenheit
    {147, 125.0, 110.0, 41.0},   // oil temperature
    {304, 40.0, 38.0, 29.0},     // left main tank, gallons
    {390, 1900.0, 1400.0, 43.0}, // engine speed, rpm
    {391, 3000.0, 2200.0, 47.0}, // manifold pressure, host units
    {418, 100.0, 90.0, 53.0},    // oil pressure
    {425, 20.0, 18.0, 59.0},     // fuel pressure
};
// A full turn of the compass takes about 13.3 seconds of simulated time.
constexpr double HEADING_DEGREES_PER_SECOND = 27.0;

// A host variable that holds one value for the whole run: it is set once before the first update,
// and drive writes none of these tokens.
struct Powered {
    UINT32 token;
    double value;
};
constexpr Powered POWERED[] = {{364, 1.0}, {363, 1.0}, {307, 2.0}, {10, 0.0}};

using Clock = std::chrono::steady_clock;

// The clock is monotonic, so an adjustment of the system time during a run cannot distort a
// sample.
double elapsed_ns(Clock::time_point since)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - since).count());
}

// Takes its own copy because sorting reorders the samples. An even count averages the two middle
// ones: 1, 2, 3, 10 gives 2.5, so the outlier 10 hardly counts. No samples gives 0, which happens
// for the reference when there is no reference panel.
double median(std::vector<double> samples)
{
    if (samples.empty()) {
        return 0.0;
    }
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    return n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2.0;
}

// Sets the host values for one moment of simulated time. They depend on the update number alone
// and not on the wall clock, so a run with the same options feeds the gauges the same values on a
// fast or a slow machine. At update 0 each swing stands at its middle and the heading is 0. The
// gauges see the values only at the next host.update.
void drive(Host& host, uint64_t update)
{
    const double t = double(update) * UPDATE_SECONDS;
    for (const Swing& swing : SWINGS) {
        host.set_variable(swing.token, swing.middle + swing.amplitude * std::sin(2.0 * PI * t / swing.period));
    }
    // The wrap keeps the heading below 360: at 20 seconds 540 becomes 180. Without it the compass
    // card would stay at north once the heading passed 360.
    host.set_variable(83, std::fmod(t * HEADING_DEGREES_PER_SECOND, 360.0)); // compass heading
}

struct Options {
    int frames = DEFAULT_FRAMES;
    int scale = 1; // the built-in layout: a whole number
    std::string panel; // the configuration; "" for the built-in layout
    std::optional<int> threads; // drawing threads in all; unset: as suits the machine
    double panel_scale = 1.0; // with a configuration: any scale render_panel takes
};

// Throws a std::string for a bad argument, which bench_command prints before returning 2. The text
// of --scale is kept until the loop ends because its permitted range depends on --panel, which may
// come after it.
Options parse_options(const std::vector<std::string>& args)
{
    Options options;
    std::string scale_text;
    for (size_t i = 0; i < args.size(); ++i) {
        // Steps i onto the value, so the loop does not take it for the next option. The reference
        // points into args and stays valid after the call.
        auto value = [&](const char* option) -> const std::string& {
            if (i + 1 >= args.size()) {
                throw std::string(option) + " needs a value";
            }
            return args[++i];
        };
        auto count = [&](const char* option, int low, int high) {
            const std::string& text = value(option);
            auto n = parse_whole(text, low, high);
            if (!n) {
                throw std::string("bad ") + option + " '" + text + "'";
            }
            return int(*n);
        };
        if (args[i] == "--frames") {
            options.frames = count("--frames", 1, 1000000);
        } else if (args[i] == "--scale") {
            scale_text = value("--scale");
        } else if (args[i] == "--threads") {
            options.threads = count("--threads", 1, MAX_THREADS);
        } else if (args[i] == "--panel") {
            options.panel = value("--panel");
        } else {
            throw "unknown bench argument '" + args[i] + "'";
        }
    }
    if (scale_text.empty()) {
        return options;
    }
    // The built-in layout needs a whole number because blit_scaled enlarges by repeating pixels.
    if (options.panel.empty()) {
        const auto n = parse_whole(scale_text, 1, MAX_SCALE);
        if (!n) {
            throw "bad --scale '" + scale_text + "'";
        }
        options.scale = int(*n);
    } else {
        const auto s = parse_value(scale_text);
        // Written as not above 0, rather than as at most 0, so that a value that is not a number
        // is refused too.
        if (!s || !(*s > 0.0) || *s > MAX_PANEL_SCALE) {
            throw "bad --scale '" + scale_text + "' (above 0, at most 16)";
        }
        options.panel_scale = *s;
    }
    return options;
}

// The built-in layout's panel. places and compositors run in parallel: entry i of both belongs to
// the same gauge. The places point at gauge states found through the host, so the host must
// outlive the panel.
struct BenchPanel {
    std::vector<PanelPlace> places;
    std::vector<std::unique_ptr<GaugeCompositor>> compositors;
    int width = 0, height = 0; // at scale 1
    Image image;
};

// Finds each gauge of the layout and sizes the panel to the farthest right and bottom edges among
// them. blit_scaled does no clipping, so it relies on this size being large enough.
BenchPanel lay_out(Host& host, int scale)
{
    BenchPanel panel;
    for (const DefaultPlace& place : DEFAULT_LAYOUT) {
        const GaugeState* gauge = host.find_gauge(place.gauge);
        if (gauge == nullptr) {
            throw HostError(std::string("bench: no loaded module has the gauge ") + place.gauge);
        }
        panel.places.push_back(PanelPlace{gauge, double(place.x), double(place.y), double(gauge->width),
                                          double(gauge->height)});
        panel.compositors.push_back(std::make_unique<GaugeCompositor>(*gauge));
        panel.width = std::max(panel.width, place.x + gauge->width);
        panel.height = std::max(panel.height, place.y + gauge->height);
    }
    panel.image.width = panel.width * scale;
    panel.image.height = panel.height * scale;
    // Four bytes a pixel, all zero at first. The factors are widened before multiplying so that a
    // large panel cannot overflow an int.
    panel.image.rgba.assign(size_t(panel.image.width) * size_t(panel.image.height) * 4, 0);
    return panel;
}

// One panel frame through the compositors: the gauges compose (side by side
// on the workers' threads when there are any), then what changed goes onto
// the panel, gauge by gauge in order.
void compose_panel(BenchPanel& panel, Light light, int scale, Workers* workers)
{
    // A null pointer selects the calling thread alone; this is how the one-thread figure is taken.
    if (workers != nullptr) {
        std::vector<GaugeCompositor*> all;
        for (const auto& compositor : panel.compositors) {
            all.push_back(compositor.get());
        }
        compose_gauges(all, light, *workers);
    } else {
        for (const auto& compositor : panel.compositors) {
            compositor->compose(light);
        }
    }
    // Copying stays on the calling thread and starts once the gauges have composed, because
    // changed() and the images come from that composition.
    for (size_t i = 0; i < panel.places.size(); ++i) {
        GaugeCompositor& compositor = *panel.compositors[i];
        for (const Rect& r : compositor.changed()) {
            blit_scaled(compositor.image(light), r, panel.image, int(panel.places[i].x), int(panel.places[i].y), scale);
        }
    }
}

std::string figure(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

} // namespace

// Copies rectangle r of a gauge image to the panel, turning each pixel into a block of scale by
// scale. x and y are the gauge's corner at scale 1; the right and bottom edges of r are exclusive.
// With x 10 and scale 2, source column 3 lands on panel columns 26 and 27. Nothing is clipped, so
// the enlarged rectangle must lie within the panel.
void blit_scaled(const Image& from, const Rect& r, Image& panel, int x, int y, int scale)
{
    const size_t row_bytes = size_t(r.x1 - r.x0) * 4;
    for (int sy = r.y0; sy < r.y1; ++sy) {
        const uint8_t* in = &from.rgba[(size_t(sy) * size_t(from.width) + size_t(r.x0)) * 4];
        const size_t out_y = size_t(y + sy) * size_t(scale);
        uint8_t* out = &panel.rgba[(out_y * size_t(panel.width) + size_t(x + r.x0) * size_t(scale)) * 4];
        if (scale == 1) {
            std::memcpy(out, in, row_bytes);
            continue;
        }
        // Only the first output row is widened pixel by pixel. It must be complete before the loop
        // below copies it whole to the remaining scale - 1 rows.
        for (int sx = 0; sx < r.x1 - r.x0; ++sx) {
            for (int k = 0; k < scale; ++k) {
                std::memcpy(out + (size_t(sx) * size_t(scale) + size_t(k)) * 4, in + size_t(sx) * 4, 4);
            }
        }
        for (int k = 1; k < scale; ++k) {
            std::memcpy(out + size_t(k) * size_t(panel.width) * 4, out, row_bytes * size_t(scale));
        }
    }
}

// Loads the gauges, times their logic, then times the drawing and prints one line of JSON. Returns
// 0 when the composed pixels match a fresh rendering, 1 when they differ or the host reports an
// error, and 2 for bad arguments or a panel error.
int bench_command(const std::vector<std::string>& args)
{
    Options options;
    try {
        options = parse_options(args);
    } catch (const std::string& message) {
        std::fprintf(stderr, "panelhost: %s\n", message.c_str());
        return 2;
    }
    try {
        std::vector<std::string> module_paths;
        std::optional<PanelConfig> config;
        if (options.panel.empty()) {
            // With the error code, a folder that cannot be opened yields no entries instead of an
            // exception; lay_out then reports the first gauge it misses.
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(program_folder(), error)) {
                if (entry.path().extension() == ".gau") {
                    module_paths.push_back(entry.path().string());
                }
            }
            // Directory order is unspecified; sorting makes the load order repeatable.
            std::sort(module_paths.begin(), module_paths.end());
        } else {
            config = read_panel_config(options.panel);
            module_paths = panel_module_paths(*config);
        }
        // Declared before the host, so it is destroyed after it: the host is loaded from modules
        // this cache hands out.
        ModuleCache modules;
        Host host;
        for (const std::string& path : module_paths) {
            std::string reason;
            const LoadedModule* module = modules.open(path, reason);
            if (module == nullptr) {
                throw HostError(reason);
            }
            host.load(*module);
        }
        for (const Powered& p : POWERED) {
            host.set_variable(p.token, p.value);
        }
        // Counts host updates throughout the run, so that the values from drive move on without a
        // jump from one measurement to the next.
        uint64_t tick = 0;
        drive(host, tick);
        host.update(1);
        ++tick;

        // The gauges' logic: updates of every loaded gauge, no drawing.
        std::vector<double> logic;
        // Setting the values stays outside the timing. Ten updates share one pair of clock
        // readings, which spreads the clock's own cost; the result is divided by ten again.
        for (int batch = 0; batch < LOGIC_BATCHES + LOGIC_BATCHES / 10; ++batch) {
            drive(host, tick);
            const Clock::time_point start = Clock::now();
            host.update(LOGIC_BATCH_UPDATES);
            const double ns = elapsed_ns(start);
            tick += LOGIC_BATCH_UPDATES;
            if (batch >= LOGIC_BATCHES / 10) {
                logic.push_back(ns / LOGIC_BATCH_UPDATES);
            }
        }

        // Short runs warm up for no longer than they measure: --frames 5 draws 5 warm-up frames
        // and 5 timed ones.
        const int warm_up = std::min(WARM_UP_FRAMES, options.frames);
        // Frames drawn by `draw`, each after an update with new values
        // (`moving`) or with the values standing.
        // `before` runs untimed ahead of each `draw`.
        auto time_frames_after = [&](bool moving, auto before, auto draw) {
            std::vector<double> ms;
            for (int frame = 0; frame < warm_up + options.frames; ++frame) {
                if (moving) {
                    drive(host, tick);
                    host.update(1);
                    ++tick;
                }
                before();
                const Clock::time_point start = Clock::now();
                draw();
                // Warm-up frames are drawn like the others, but their times are dropped.
                if (frame >= warm_up) {
                    ms.push_back(elapsed_ns(start) / 1e6);
                }
            }
            return ms;
        };
        auto time_frames = [&](bool moving, auto draw) { return time_frames_after(moving, [] {}, draw); };

        // Moving frames are timed twice: on the drawing threads, and on the
        // bench's thread alone.
        const unsigned helpers = options.threads ? unsigned(*options.threads - 1)
                                                 : Workers::suggested(host.gauges().size(), DEFAULT_HELPERS);
        Workers workers(helpers);
        // Without helpers, as with --threads 1, the null pointer sends drawing down the one-thread
        // path.
        Workers* threads = helpers > 0 ? &workers : nullptr;

        std::string layout;
        std::vector<double> moving, moving_one_thread, still, reference, limit;
        // Once false it stays false, so a mismatch after either moving run decides the result.
        bool same = true;
        std::unique_ptr<ReferencePanel> plain;
        if (!config) {
            // The comparison here covers each gauge's own image at natural size, before it is
            // enlarged onto the panel. It runs between the timed runs, so its cost enters no
            // figure.
            BenchPanel panel = lay_out(host, options.scale);
            auto same_as_render = [&] {
                for (size_t i = 0; i < panel.places.size(); ++i) {
                    same = same && panel.compositors[i]->image(Light::day).rgba ==
                                       render_gauge(*panel.places[i].gauge, Light::day).rgba;
                }
            };
            moving = time_frames(true, [&] { compose_panel(panel, Light::day, options.scale, threads); });
            same_as_render();
            moving_one_thread = time_frames(true, [&] { compose_panel(panel, Light::day, options.scale, nullptr); });
            same_as_render();
            still = time_frames(false, [&] { compose_panel(panel, Light::day, options.scale, threads); });
            plain = make_reference_panel(panel.places, panel.width, panel.height, options.scale);
            if (plain) {
                reference = time_frames(true, [&] { plain->draw(); });
            }
            layout = "\"layout\":\"built-in\",\"gauges\":" + std::to_string(panel.places.size()) +
                     ",\"width\":" + std::to_string(panel.image.width) + ",\"height\":" +
                     std::to_string(panel.image.height) + ",\"scale\":" + std::to_string(options.scale);
        } else {
            // The panel as render_panel draws it, frame by frame.
            const Panel panel = place_panel(*config, host);
            // Keeps its picture from frame to frame, while render_panel draws anew; comparing the
            // two shows whether the accumulated changes still add up to the full picture.
            PanelCompositor compositor(panel, options.panel_scale);
            auto same_as_render = [&] {
                const Image want = render_panel(panel, Light::day, options.panel_scale);
                const Image& got = compositor.image(Light::day);
                same = same && got.width == want.width && got.height == want.height && got.rgba == want.rgba;
            };
            moving = time_frames(true, [&] { compositor.compose(Light::day, threads); });
            same_as_render();
            moving_one_thread = time_frames(true, [&] { compositor.compose(Light::day, nullptr); });
            same_as_render();
            // The limit: the same frames' changed pixels, written once (their
            // bytes copied into another picture), timed on their own.
            Image copy = compositor.image(Light::day);
            // Set by the untimed step of each frame and read by the timed one, so composing is
            // left out of the limit and only the row copies count.
            const std::vector<Rect>* changed = nullptr;
            limit = time_frames_after(true, [&] { changed = &compositor.compose(Light::day, nullptr); }, [&] {
                const Image& from = compositor.image(Light::day);
                for (const Rect& r : *changed) {
                    for (int y = r.y0; y < r.y1; ++y) {
                        const size_t at = (size_t(y) * size_t(from.width) + size_t(r.x0)) * 4;
                        std::memcpy(&copy.rgba[at], &from.rgba[at], size_t(r.x1 - r.x0) * 4);
                    }
                }
            });
            still = time_frames(false, [&] { compositor.compose(Light::day, threads); });
            std::vector<PanelPlace> places;
            for (const PlacedGauge& placed : panel.gauges) {
                places.push_back(PanelPlace{placed.gauge, placed.x, placed.y, placed.width, placed.height});
            }
            // A configuration without a background passes a null pointer.
            plain = make_reference_panel(places, panel.width, panel.height, options.panel_scale,
                                         panel.background ? &*panel.background : nullptr);
            if (plain) {
                reference = time_frames(true, [&] { plain->draw(); });
            }
            layout = "\"layout\":" + json::string(options.panel) + ",\"gauges\":" + std::to_string(panel.gauges.size()) +
                     ",\"width\":" + std::to_string(compositor.width()) + ",\"height\":" +
                     std::to_string(compositor.height()) + ",\"scale\":" + json::number(options.panel_scale);
        }

        const double moving_ms = median(moving);
        const double one_thread_ms = median(moving_one_thread);
        const double reference_ms = median(reference);
        // The ratios divide the reference time by the bench's own, so 6 ms against 1.5 ms gives
        // 4.00 and larger is faster. They are null without a reference panel, or when the median
        // is 0 and the division would be meaningless. The thread count includes the bench's own
        // thread.
        std::string line = "{\"bench\":\"panel\"," + layout + ",\"frames\":" + std::to_string(options.frames) +
                           ",\"logic_ns_per_update\":" + figure(median(logic), 1) +
                           ",\"threads\":" + std::to_string(helpers + 1) + ",\"frame_ms_still\":" + figure(median(still), 4) +
                           ",\"frame_ms_moving\":" + figure(moving_ms, 4) +
                           ",\"frame_ms_moving_one_thread\":" + figure(one_thread_ms, 4) +
                           ",\"frame_ms_reference\":" + (plain ? figure(reference_ms, 4) : std::string("null")) +
                           ",\"ratio\":" + (plain && moving_ms > 0 ? figure(reference_ms / moving_ms, 2) : std::string("null")) +
                           ",\"ratio_one_thread\":" +
                           (plain && one_thread_ms > 0 ? figure(reference_ms / one_thread_ms, 2) : std::string("null")) +
                           ",\"frame_ms_limit\":" + (limit.empty() ? std::string("null") : figure(median(limit), 4)) +
                           ",\"same_pixels\":" + (same ? "true" : "false") + "}\n";
        std::fputs(line.c_str(), stdout);
        // The figures are printed even when the pixels differ; the exit code and same_pixels tell
        // the caller.
        return same ? 0 : 1;
    } catch (const PanelError& e) {
        std::fprintf(stderr, "%s\n", e.text().c_str());
        return 2;
    } catch (const HostError& e) {
        std::fprintf(stderr, "panelhost: %s\n", e.what());
        return 1;
    }
}

} // namespace velko
