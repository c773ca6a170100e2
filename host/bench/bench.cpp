// `panelhost bench`. Every figure is a median over many samples after a
// warm-up; the cores may be shared, so medians rather than means. Without a
// panel file the gauges lie at their natural sizes and each changed pixel of
// a gauge is copied onto the panel; with one, the panel is drawn as
// render_panel draws it, frame by frame through PanelCompositor.
#include "bench/bench.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "common/json.h"
#include "core/module.h"
#include "draw/box_compositor.h"
#include "draw/workers.h"
#include "panel/layout.h"
#include "panel/panel_compositor.h"
#include "panel/panel_render.h"
#include "script/simulation.h"

namespace velko {

namespace {

constexpr int WARM_UP_FRAMES = 30;
constexpr int LOGIC_BATCHES = 500;
constexpr int LOGIC_BATCH_UPDATES = 10;
constexpr double PI = 3.14159265358979323846;
constexpr unsigned DEFAULT_HELPERS = 3; // drawing threads besides the bench's own, at most

// The panel without a panel file: the eleven gauges at their natural sizes,
// the four round instruments of the first module along the top.
struct DefaultPlace {
    const char* gauge;
    int x, y;
};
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
    double middle, amplitude, period;
};
constexpr Swing SWINGS[] = {
    {TOKEN_AIRSPEED, 100.0, 70.0, 23.0},                   // miles per hour
    {TOKEN_ALTITUDE, 5000.0, 4000.0, 200.0},               // feet
    {TOKEN_ALTIMETER_SETTING, 29.92, 1.2, 31.0},           // inches of mercury
    {TOKEN_BANK_ANGLE, 0.0, 25.0, 7.0},                    // degrees
    {TOKEN_CYLINDER_HEAD_TEMPERATURE, 400.0, 280.0, 37.0}, // degrees Fahrenheit
    {TOKEN_OIL_TEMPERATURE, 125.0, 110.0, 41.0},
    {TOKEN_FUEL_LEFT_MAIN, 40.0, 38.0, 29.0},              // gallons
    {TOKEN_ENGINE_RPM, 1900.0, 1400.0, 43.0},              // rpm
    {TOKEN_MANIFOLD_PRESSURE, 3000.0, 2200.0, 47.0},       // host units
    {TOKEN_OIL_PRESSURE, 100.0, 90.0, 53.0},
    {TOKEN_FUEL_PRESSURE, 20.0, 18.0, 59.0},
};
constexpr double HEADING_DEGREES_PER_SECOND = 27.0;

struct Powered {
    UINT32 token;
    double value;
};
constexpr Powered POWERED[] = {{TOKEN_BATTERY, 1.0}, {TOKEN_ALTERNATOR, 1.0}, {TOKEN_FUEL_TANK_SELECTOR, 2.0}, {TOKEN_PANEL_LIGHTS, 0.0}};

using Clock = std::chrono::steady_clock;

double elapsed_ns(Clock::time_point since)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - since).count());
}

double median(std::vector<double> samples)
{
    if (samples.empty()) {
        return 0.0;
    }
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    return n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2.0;
}

void drive(Host& host, uint64_t update)
{
    const double t = double(update) * UPDATE_SECONDS;
    for (const Swing& swing : SWINGS) {
        host.set_variable(swing.token, swing.middle + swing.amplitude * std::sin(2.0 * PI * t / swing.period));
    }
    host.set_variable(TOKEN_COMPASS_HEADING, std::fmod(t * HEADING_DEGREES_PER_SECOND, 360.0));
}

struct BenchPanel {
    std::vector<PanelPlace> places;
    std::vector<std::unique_ptr<BoxCompositor>> compositors; // each gauge at its own size
    std::vector<size_t> largest_first; // the compositors by area, largest first
    std::vector<Image> pictures; // each gauge's picture as bytes
    int width = 0, height = 0; // at scale 1
    Image image;
};

BenchPanel lay_out(Host& host, int scale)
{
    BenchPanel panel;
    for (const DefaultPlace& place : DEFAULT_LAYOUT) {
        const GaugeState* gauge = host.find_gauge(place.gauge);
        if (gauge == nullptr) {
            throw Error(std::string("bench: no loaded module has the gauge ") + place.gauge);
        }
        panel.places.push_back(PanelPlace{gauge, double(place.x), double(place.y), double(gauge->width),
                                          double(gauge->height)});
        panel.compositors.push_back(std::make_unique<BoxCompositor>(*gauge, own_size_box(*gauge)));
        Image picture;
        picture.width = gauge->width;
        picture.height = gauge->height;
        picture.rgba.assign(size_t(gauge->width) * size_t(gauge->height) * 4, 0);
        panel.pictures.push_back(std::move(picture));
        panel.largest_first.push_back(panel.largest_first.size());
        panel.width = std::max(panel.width, place.x + gauge->width);
        panel.height = std::max(panel.height, place.y + gauge->height);
    }
    std::stable_sort(panel.largest_first.begin(), panel.largest_first.end(), [&](size_t a, size_t b) {
        const Box& p = panel.compositors[a]->box();
        const Box& q = panel.compositors[b]->box();
        return int64_t(p.width()) * p.height() > int64_t(q.width()) * q.height();
    });
    panel.image.width = panel.width * scale;
    panel.image.height = panel.height * scale;
    panel.image.rgba.assign(size_t(panel.image.width) * size_t(panel.image.height) * 4, 0);
    return panel;
}

// One panel frame through the compositors: the gauges compose (side by side
// on the workers' threads, the largest first, when there are any), then what
// changed is written as bytes and goes onto the panel, gauge by gauge in
// order.
void compose_panel(BenchPanel& panel, Light light, int scale, Workers* workers)
{
    auto compose = [&](size_t i) {
        BoxCompositor& compositor = *panel.compositors[i];
        for (const Rect& r : compositor.compose(light)) {
            write_rgba(compositor.picture(light), r, panel.pictures[i]);
        }
    };
    if (workers != nullptr) {
        workers->run(panel.largest_first.size(), [&](size_t k) { compose(panel.largest_first[k]); });
    } else {
        for (size_t i = 0; i < panel.compositors.size(); ++i) {
            compose(i);
        }
    }
    for (size_t i = 0; i < panel.places.size(); ++i) {
        for (const Rect& r : panel.compositors[i]->changed()) {
            blit_scaled(panel.pictures[i], r, panel.image, int(panel.places[i].x), int(panel.places[i].y), scale);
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

int bench_command(const BenchOptions& options)
{
    Simulation simulation;
    simulation.set_loading(options.loading);
    if (options.panel.empty()) {
        simulation.load_modules(program_modules());
    } else {
        simulation.load_panel(options.panel);
    }
    Host& host = simulation.host();
    for (const Powered& p : POWERED) {
        host.set_variable(p.token, p.value);
    }
    uint64_t tick = 0;
    drive(host, tick);
    host.update(1);
    ++tick;

    // The gauges' logic: updates of every loaded gauge, no drawing.
    std::vector<double> logic;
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

    const int warm_up = std::min(WARM_UP_FRAMES, options.frames);
    // Frames drawn by `draw`, each after an update with new values
    // (`moving`) or with the values standing; `before` runs untimed ahead of
    // each `draw`.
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
    Workers* threads = helpers > 0 ? &workers : nullptr;

    std::string layout;
    std::vector<double> moving, moving_one_thread, still, reference, limit;
    bool same = true;
    std::unique_ptr<ReferencePanel> plain;
    if (options.panel.empty()) {
        const int scale = int(options.scale); // a whole number here
        BenchPanel panel = lay_out(host, scale);
        auto same_as_render = [&] {
            for (size_t i = 0; i < panel.places.size(); ++i) {
                same = same && panel.pictures[i].rgba == render_gauge(*panel.places[i].gauge, Light::day).rgba;
            }
        };
        moving = time_frames(true, [&] { compose_panel(panel, Light::day, scale, threads); });
        same_as_render();
        moving_one_thread = time_frames(true, [&] { compose_panel(panel, Light::day, scale, nullptr); });
        same_as_render();
        still = time_frames(false, [&] { compose_panel(panel, Light::day, scale, threads); });
        plain = make_reference_panel(panel.places, panel.width, panel.height, scale);
        if (plain) {
            reference = time_frames(true, [&] { plain->draw(); });
        }
        layout = "\"layout\":\"built-in\",\"gauges\":" + std::to_string(panel.places.size()) +
                 ",\"width\":" + std::to_string(panel.image.width) + ",\"height\":" +
                 std::to_string(panel.image.height) + ",\"scale\":" + std::to_string(scale);
    } else {
        // The panel as render_panel draws it, frame by frame.
        const WindowLayout& panel = *simulation.panel();
        PanelCompositor compositor(panel, options.scale);
        auto same_as_render = [&] {
            const Image want = render_panel(panel, Light::day, options.scale);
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
            if (placed.gauge != nullptr) { // a placeholder is drawn once, with the background
                places.push_back(PanelPlace{placed.gauge, placed.x, placed.y, placed.width, placed.height});
            }
        }
        plain = make_reference_panel(places, panel.width, panel.height, options.scale,
                                     panel.background ? &*panel.background : nullptr);
        if (plain) {
            reference = time_frames(true, [&] { plain->draw(); });
        }
        layout = "\"layout\":" + json::string(options.panel) + ",\"gauges\":" + std::to_string(panel.gauges.size()) +
                 ",\"width\":" + std::to_string(compositor.width()) + ",\"height\":" +
                 std::to_string(compositor.height()) + ",\"scale\":" + json::number(options.scale);
    }

    const double moving_ms = median(moving);
    const double one_thread_ms = median(moving_one_thread);
    const double reference_ms = median(reference);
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
    return same ? 0 : 1;
}

} // namespace velko
