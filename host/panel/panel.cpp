// Panel layout and drawing: the main window of a configuration laid out on
// a host, drawn at any scale, and the modules a configuration names.
#include "panel/panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/lines.h"
#include "draw/font.h"

namespace velko {

namespace {

using Premultiplied = Sample;

constexpr double SAMPLE_EPSILON = 1e-9; // a ratio this close to a whole number counts as it

std::string folder_of(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool has_separator(const std::string& name)
{
    return name.find('/') != std::string::npos || name.find('\\') != std::string::npos;
}

} // namespace

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

namespace {

Bitmap read_background(const PanelConfig& config, const std::string& name, int line)
{
    std::vector<std::string> candidates;
    if (has_separator(name)) {
        candidates.push_back(name);
    }
    candidates.push_back(folder_of(config.path) + name);
    candidates.push_back(program_folder() + name);
    for (const std::string& candidate : candidates) {
        std::ifstream file(candidate, std::ios::binary);
        if (!file) {
            continue;
        }
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (bytes.size() < 14 || bytes[0] != 'B' || bytes[1] != 'M') {
            throw Error(config.path, line, candidate + " is not a BMP file");
        }
        Bitmap bitmap;
        std::string error;
        if (!decode_dib(bytes.data() + 14, bytes.size() - 14, bitmap, error)) {
            throw Error(config.path, line, candidate + ": " + error);
        }
        return bitmap;
    }
    throw Error(config.path, line, "the background bitmap '" + name + "' is neither beside the configuration nor beside panelhost");
}

// The window's frame: its pixels, background and how its millimetres
// convert. Returns what a gauge line's pixels are multiplied by: with a
// file_1024 background the lines still give pixels of `file`'s bitmap.
// Throws Error at the configuration's line.
std::pair<double, double> frame_window(const PanelConfig& config, const PanelWindow& window, bool resolution_1024,
                                       Panel& panel)
{
    std::pair<double, double> factor{1.0, 1.0};
    if (!window.drawable()) {
        throw Error(config.path, window.line, "window " + panel.name() +
                                             " has neither a background bitmap (file=) nor a size (size_mm=), so it "
                                             "cannot be drawn");
    }
    if (resolution_1024 && !window.file_1024.empty()) {
        panel.background = read_background(config, window.file_1024, window.file_1024_line);
        if (!window.file.empty()) {
            const Bitmap file = read_background(config, window.file, window.file_line);
            factor = {double(panel.background->width) / double(file.width),
                      double(panel.background->height) / double(file.height)};
        }
    } else if (!window.file.empty()) {
        panel.background = read_background(config, window.file, window.file_line);
    }
    if (panel.background) {
        panel.width = panel.background->width;
        panel.height = panel.background->height;
    } else {
        // No picture: one pixel a millimetre.
        panel.width = int(std::lround(*window.size_mm_width));
        panel.height = int(std::lround(window.size_mm_height.value_or(*window.size_mm_width)));
        if (panel.width > MAX_PANEL_SIDE || panel.height > MAX_PANEL_SIDE) {
            throw Error(config.path, window.line, "the window is larger than " + std::to_string(MAX_PANEL_SIDE) + " pixels");
        }
    }
    panel.pixels_per_mm = window.size_mm_width ? double(panel.width) / *window.size_mm_width : 1.0;
    return factor;
}

// A gauge's box: the line's size, else the gauge's own (module header).
void size_gauge(const PanelGaugeEntry& entry, const GaugeState& gauge, double pixels_per_mm, PlacedGauge& placed)
{
    const double aspect = double(gauge.height) / double(gauge.width);
    if (entry.width) {
        placed.width = *entry.width;
    } else if (gauge.header->size_x_mm != 0) {
        placed.width = double(gauge.header->size_x_mm) * pixels_per_mm;
    } else {
        placed.width = gauge.width;
    }
    if (entry.height) {
        placed.height = *entry.height;
    } else if (!entry.width && gauge.header->size_y_mm != 0) {
        placed.height = double(gauge.header->size_y_mm) * pixels_per_mm;
    } else {
        placed.height = placed.width * aspect;
    }
}

Panel window_header(const PanelConfig& config, const PanelWindow& window)
{
    Panel panel;
    panel.path = config.path;
    panel.title = window.title;
    panel.number = window.number;
    panel.ident = window.ident;
    panel.visible = window.visible;
    panel.background_color = window.background_color;
    panel.position = window.position;
    panel.zorder = window.zorder;
    panel.window_pos = window.window_pos;
    panel.window_size = window.window_size;
    return panel;
}


} // namespace

Panels place_panels(const PanelConfig& config, Host& host, const PanelModules& modules, const PanelLoading& loading,
                    std::vector<PanelWarning>& warnings)
{
    Panels panels;
    panels.path = config.path;
    for (const PanelWindow& window : config.windows) {
        Panel panel = window_header(config, window);
        std::pair<double, double> factor;
        try {
            factor = frame_window(config, window, loading.resolution_1024, panel);
        } catch (const Error& problem) {
            if (loading.strict) {
                throw;
            }
            panel.unusable = problem.what();
            panel.problem = problem;
            if (window.drawable()) { // a window without a size was warned of while reading
                warnings.push_back(PanelWarning{config.path, problem.line(),
                                                problem.message() + ": window " + panel.name() + " cannot be drawn"});
            }
            panels.windows.push_back(std::move(panel));
            continue;
        }
        const auto [fx, fy] = factor;
        for (const PanelGaugeEntry& entry : window.gauges) {
            PlacedGauge placed;
            placed.line = entry.line;
            std::string reason;
            placed.gauge = modules.gauge_of(entry, host, reason);
            if (placed.gauge != nullptr) {
                size_gauge(entry, *placed.gauge, panel.pixels_per_mm / fx, placed);
            } else {
                placed.placeholder = entry.name();
                placed.reason = reason;
                placed.width = entry.width.value_or(PLACEHOLDER_SIDE);
                placed.height = entry.height.value_or(int(placed.width));
            }
            placed.x = entry.x * fx;
            placed.y = entry.y * fy;
            placed.width *= fx;
            placed.height *= fy;
            panel.gauges.push_back(placed);
        }
        panels.windows.push_back(std::move(panel));
    }
    std::stable_sort(warnings.begin(), warnings.end(),
                     [](const PanelWarning& a, const PanelWarning& b) { return a.line < b.line; });
    return panels;
}

PanelFile open_panel_file(const std::string& path, const PanelLoading& loading, const ModuleOpener& open)
{
    PanelFile file;
    file.config = std::make_shared<const PanelConfig>(read_panel_config(path, PanelReading{loading.strict}));
    file.modules = PanelModules(*file.config, module_folders(loading.gauge_folders, path), open, loading.strict);
    file.warnings = file.config->warnings;
    file.warnings.insert(file.warnings.end(), file.modules.warnings().begin(), file.modules.warnings().end());
    std::stable_sort(file.warnings.begin(), file.warnings.end(),
                     [](const PanelWarning& a, const PanelWarning& b) { return a.line < b.line; });
    return file;
}

Panels load_panel_file(PanelFile& file, Host& host, const PanelLoading& loading, std::vector<PanelWarning>& warnings)
{
    std::vector<PanelWarning> more = file.modules.load(host);
    Panels panels = place_panels(*file.config, host, file.modules, loading, more);
    warnings.insert(warnings.end(), more.begin(), more.end());
    return panels;
}

Panel place_panel(const PanelConfig& config, Host& host)
{
    const PanelWindow& window = config.windows.front();
    Panel panel = window_header(config, window);
    frame_window(config, window, false, panel);
    for (const PanelGaugeEntry& entry : window.gauges) {
        GaugeState* gauge = host.find_gauge(entry.gauge);
        if (gauge == nullptr || gauge->width <= 0 || gauge->height <= 0) {
            throw Error(config.path, entry.line, "no loaded module has a gauge '" + entry.gauge + "'");
        }
        PlacedGauge placed;
        placed.gauge = gauge;
        placed.line = entry.line;
        placed.x = entry.x;
        placed.y = entry.y;
        size_gauge(entry, *gauge, panel.pixels_per_mm, placed);
        panel.gauges.push_back(placed);
    }
    return panel;
}

const Panel* Panels::find(const std::string& id) const { return find_window(windows, id); }

std::string Panel::name() const
{
    if (!ident.empty()) {
        return ident;
    }
    if (!title.empty()) {
        return title;
    }
    char text[16];
    std::snprintf(text, sizeof text, "Window%02d", number);
    return text;
}

size_t Panel::placeholders() const
{
    return size_t(std::count_if(gauges.begin(), gauges.end(), [](const PlacedGauge& p) { return p.gauge == nullptr; }));
}

const PlacedGauge* Panel::gauge_at(int x, int y, SINT32& gauge_x, SINT32& gauge_y) const
{
    const double cx = double(x) + 0.5, cy = double(y) + 0.5;
    for (auto it = gauges.rbegin(); it != gauges.rend(); ++it) {
        if (!it->contains(cx, cy)) {
            continue;
        }
        if (it->gauge == nullptr) {
            return &*it; // a placeholder: nothing under it answers
        }
        const int w = it->gauge->width, h = it->gauge->height;
        gauge_x = SINT32(std::clamp(int(std::floor((cx - it->x) * w / it->width)), 0, w - 1));
        gauge_y = SINT32(std::clamp(int(std::floor((cy - it->y) * h / it->height)), 0, h - 1));
        return &*it;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

Surface::Surface(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), pixels_(size_t(width_) * size_t(height_))
{
}

void Surface::fill(int x, int y, int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    for (int py = std::max(y, 0); py < std::min(y + height, height_); ++py) {
        for (int px = std::max(x, 0); px < std::min(x + width, width_); ++px) {
            pixels_[size_t(py) * size_t(width_) + size_t(px)] = Premultiplied{double(r), double(g), double(b), 1.0};
        }
    }
}

void Surface::draw(const Image& picture, double x, double y, double width, double height, double dimming,
                   bool clamp_edges)
{
    if (picture.width <= 0 || picture.height <= 0 || !(width > 0) || !(height > 0)) {
        return;
    }
    const int pw = picture.width, ph = picture.height;
    std::vector<Premultiplied> source(size_t(pw) * size_t(ph));
    for (size_t i = 0; i < source.size(); ++i) {
        const uint8_t* p = &picture.rgba[i * 4];
        const double a = p[3] / 255.0;
        source[i] = Premultiplied{p[0] * a, p[1] * a, p[2] * a, a};
    }
    auto texel = [&](int tx, int ty) -> Premultiplied {
        if (clamp_edges) {
            tx = std::clamp(tx, 0, pw - 1);
            ty = std::clamp(ty, 0, ph - 1);
        } else if (tx < 0 || ty < 0 || tx >= pw || ty >= ph) {
            return {};
        }
        return source[size_t(ty) * size_t(pw) + size_t(tx)];
    };
    // Source pixels per output pixel, and the samples each output pixel takes.
    const double step_x = pw / width, step_y = ph / height;
    const int samples_x = std::max(1, int(std::ceil(step_x - SAMPLE_EPSILON)));
    const int samples_y = std::max(1, int(std::ceil(step_y - SAMPLE_EPSILON)));
    const double share = 1.0 / double(samples_x * samples_y);

    const int x0 = std::max(0, int(std::floor(x))), x1 = std::min(width_, int(std::ceil(x + width)));
    const int y0 = std::max(0, int(std::floor(y))), y1 = std::min(height_, int(std::ceil(y + height)));
    for (int py = y0; py < y1; ++py) {
        for (int px = x0; px < x1; ++px) {
            Premultiplied sum;
            for (int sy = 0; sy < samples_y; ++sy) {
                const double v = (double(py) + (sy + 0.5) / samples_y - y) * step_y;
                for (int sx = 0; sx < samples_x; ++sx) {
                    const double u = (double(px) + (sx + 0.5) / samples_x - x) * step_x;
                    if (!clamp_edges && (u < 0 || v < 0 || u >= pw || v >= ph)) {
                        continue; // outside the box
                    }
                    const double fx = u - 0.5, fy = v - 0.5;
                    const double bx = std::floor(fx), by = std::floor(fy);
                    const double tx = fx - bx, ty = fy - by;
                    const int ix = int(bx), iy = int(by);
                    const Premultiplied s00 = texel(ix, iy), s10 = texel(ix + 1, iy);
                    const Premultiplied s01 = texel(ix, iy + 1), s11 = texel(ix + 1, iy + 1);
                    const double w00 = (1 - tx) * (1 - ty), w10 = tx * (1 - ty), w01 = (1 - tx) * ty, w11 = tx * ty;
                    sum.r += s00.r * w00 + s10.r * w10 + s01.r * w01 + s11.r * w11;
                    sum.g += s00.g * w00 + s10.g * w10 + s01.g * w01 + s11.g * w11;
                    sum.b += s00.b * w00 + s10.b * w10 + s01.b * w01 + s11.b * w11;
                    sum.a += s00.a * w00 + s10.a * w10 + s01.a * w01 + s11.a * w11;
                }
            }
            const double a = sum.a * share;
            if (a <= 0.0) {
                continue;
            }
            Premultiplied& d = pixels_[size_t(py) * size_t(width_) + size_t(px)];
            const double keep = 1.0 - a;
            d.r = sum.r * share * dimming + d.r * keep;
            d.g = sum.g * share * dimming + d.g * keep;
            d.b = sum.b * share * dimming + d.b * keep;
            d.a = a + d.a * keep;
        }
    }
}

Image Surface::image() const
{
    Image out;
    out.width = width_;
    out.height = height_;
    out.rgba.assign(pixels_.size() * 4, 0);
    auto channel = [](double v) { return uint8_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); };
    for (size_t i = 0; i < pixels_.size(); ++i) {
        const Premultiplied& p = pixels_[i];
        uint8_t* o = &out.rgba[i * 4];
        if (p.a <= 0.0) {
            continue;
        }
        const double a = std::min(p.a, 1.0);
        o[0] = channel(p.r / a);
        o[1] = channel(p.g / a);
        o[2] = channel(p.b / a);
        o[3] = channel(a * 255.0);
    }
    return out;
}

namespace {

// The background bitmap as an opaque picture.
Image background_picture(const Bitmap& b)
{
    Image picture;
    picture.width = b.width;
    picture.height = b.height;
    picture.rgba.resize(size_t(b.width) * size_t(b.height) * 4);
    for (size_t i = 0; i < size_t(b.width) * size_t(b.height); ++i) {
        picture.rgba[i * 4 + 0] = b.rgb[i * 3 + 0];
        picture.rgba[i * 4 + 1] = b.rgb[i * 3 + 1];
        picture.rgba[i * 4 + 2] = b.rgb[i * 3 + 2];
        picture.rgba[i * 4 + 3] = 255;
    }
    return picture;
}

double background_dimming(Light light) { return light == Light::night ? NIGHT_DIMMING : 1.0; }

// Hatching, frame and writing of a placeholder.
constexpr Rgb PLACEHOLDER_GROUND{58, 50, 40};
constexpr Rgb PLACEHOLDER_STRIPE{176, 124, 34};
constexpr Rgb PLACEHOLDER_FRAME{236, 184, 60};
constexpr Rgb PLACEHOLDER_PLATE{16, 14, 12};
constexpr Rgb PLACEHOLDER_TEXT{250, 236, 200};
constexpr int PLACEHOLDER_STRIPE_EVERY = 12; // pixels along a row
constexpr int PLACEHOLDER_STRIPE_WIDTH = 5;
constexpr int PLACEHOLDER_FRAME_WIDTH = 2;
constexpr int PLACEHOLDER_MAX_TEXT_SCALE = 4;

void put(Image& image, int x, int y, const Rgb& c)
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
        return;
    }
    uint8_t* o = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    o[0] = c[0];
    o[1] = c[1];
    o[2] = c[2];
    o[3] = 255;
}

Image colour_picture(const Rgb& c)
{
    Image picture;
    picture.width = picture.height = 1;
    picture.rgba = {c[0], c[1], c[2], 255};
    return picture;
}

// Everything render_panel draws under the gauges.
void draw_base(Surface& surface, const Panel& panel, Light light, double scale)
{
    const double dimming = background_dimming(light);
    if (panel.background) {
        surface.draw(background_picture(*panel.background), 0, 0, surface.width(), surface.height(), dimming, true);
    } else if (panel.background_color) {
        surface.draw(colour_picture(*panel.background_color), 0, 0, surface.width(), surface.height(), dimming, true);
    }
    for (const PlacedGauge& placed : panel.gauges) {
        if (placed.gauge == nullptr) {
            const int w = std::max(1, int(std::lround(placed.width * scale)));
            const int h = std::max(1, int(std::lround(placed.height * scale)));
            surface.draw(placeholder_picture(placed.placeholder, w, h), placed.x * scale, placed.y * scale,
                         placed.width * scale, placed.height * scale, dimming);
        }
    }
}

bool base_is_background_alone(const Panel& panel)
{
    return panel.placeholders() == 0 && (panel.background || !panel.background_color);
}

void check_drawable(const Panel& panel)
{
    if (panel.problem) {
        throw *panel.problem;
    }
}

} // namespace

Image placeholder_picture(const std::string& name, int width, int height)
{
    Image image;
    image.width = std::max(width, 0);
    image.height = std::max(height, 0);
    image.rgba.assign(size_t(image.width) * size_t(image.height) * 4, 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const bool frame = x < PLACEHOLDER_FRAME_WIDTH || y < PLACEHOLDER_FRAME_WIDTH ||
                               x >= image.width - PLACEHOLDER_FRAME_WIDTH || y >= image.height - PLACEHOLDER_FRAME_WIDTH;
            const bool stripe = (x + y) % PLACEHOLDER_STRIPE_EVERY < PLACEHOLDER_STRIPE_WIDTH;
            put(image, x, y, frame ? PLACEHOLDER_FRAME : stripe ? PLACEHOLDER_STRIPE : PLACEHOLDER_GROUND);
        }
    }
    // The name on a dark plate: on one line at the largest scale that fits,
    // else broken after the '!', else at the smallest scale in pieces that fit.
    const int room = image.width - 2 * PLACEHOLDER_FRAME_WIDTH - 6;
    auto widest = [](const std::vector<std::string>& lines, int scale) {
        int w = 0;
        for (const std::string& line : lines) {
            w = std::max(w, text_width(line, scale));
        }
        return w;
    };
    auto largest_fitting = [&](const std::vector<std::string>& lines) {
        int scale = PLACEHOLDER_MAX_TEXT_SCALE;
        while (scale > 1 && widest(lines, scale) > room) {
            --scale;
        }
        return scale;
    };
    std::vector<std::string> lines{name};
    int text_scale = largest_fitting(lines);
    const size_t bang = name.find('!');
    if (widest(lines, text_scale) > room && bang != std::string::npos) {
        lines = {name.substr(0, bang + 1), name.substr(bang + 1)};
        text_scale = largest_fitting(lines);
    }
    if (widest(lines, text_scale) > room) {
        const size_t per_line = size_t(std::max(1, (room + 1) / GLYPH_ADVANCE));
        std::vector<std::string> pieces;
        for (const std::string& line : lines) {
            for (size_t at = 0; at < line.size(); at += per_line) {
                pieces.push_back(line.substr(at, per_line));
            }
        }
        lines = pieces;
    }
    const int line_height = (GLYPH_HEIGHT + 2) * text_scale;
    int plate_width = 0;
    for (const std::string& line : lines) {
        plate_width = std::max(plate_width, text_width(line, text_scale));
    }
    plate_width += 4 * text_scale;
    const int plate_height = line_height * int(lines.size()) + 2 * text_scale;
    const int px = (image.width - plate_width) / 2, py = (image.height - plate_height) / 2;
    for (int y = std::max(py, PLACEHOLDER_FRAME_WIDTH); y < std::min(py + plate_height, image.height - PLACEHOLDER_FRAME_WIDTH); ++y) {
        for (int x = std::max(px, PLACEHOLDER_FRAME_WIDTH); x < std::min(px + plate_width, image.width - PLACEHOLDER_FRAME_WIDTH); ++x) {
            put(image, x, y, PLACEHOLDER_PLATE);
        }
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const int tx = (image.width - text_width(lines[i], text_scale)) / 2;
        const int ty = py + 2 * text_scale + int(i) * line_height;
        draw_text(image, tx, ty, lines[i], text_scale, PLACEHOLDER_TEXT[0], PLACEHOLDER_TEXT[1], PLACEHOLDER_TEXT[2]);
    }
    return image;
}

Image panel_background(const Panel& panel, Light light)
{
    if (!panel.background && !panel.background_color && panel.placeholders() == 0) {
        return Image{};
    }
    Surface surface(panel.width, panel.height);
    draw_base(surface, panel, light, 1.0);
    return surface.image();
}

std::vector<Sample> panel_base_layer(const Panel& panel, Light light, double scale)
{
    if (base_is_background_alone(panel)) {
        return {};
    }
    Surface surface(int(std::lround(panel.width * scale)), int(std::lround(panel.height * scale)));
    draw_base(surface, panel, light, scale);
    return surface.samples();
}

Image render_panel(const Panel& panel, Light light, double scale)
{
    check_drawable(panel);
    if (!(scale > 0.0) || scale > MAX_PANEL_SCALE) {
        throw Error("a panel scale must lie above 0 and at most " + std::to_string(int(MAX_PANEL_SCALE)));
    }
    Surface surface(int(std::lround(panel.width * scale)), int(std::lround(panel.height * scale)));
    draw_base(surface, panel, light, scale);
    for (const PlacedGauge& placed : panel.gauges) {
        if (placed.gauge != nullptr) {
            surface.draw(render_gauge(*placed.gauge, light), placed.x * scale, placed.y * scale, placed.width * scale,
                         placed.height * scale);
        }
    }
    return surface.image();
}

} // namespace velko
