// Panel layout and drawing: the main window of a configuration laid out on
// a host, drawn at any scale, and the modules a configuration names.
#include "panel/panel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/lines.h"

namespace velko {

namespace {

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

bool readable(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return bool(file);
}

} // namespace

// ---------------------------------------------------------------------------
// Modules
// ---------------------------------------------------------------------------

std::string panel_module_path(const std::string& module)
{
    if (has_separator(module)) {
        return module;
    }
    std::string stem = module;
    if (stem.size() > 4 && lower_case(stem.substr(stem.size() - 4)) == ".gau") {
        stem.resize(stem.size() - 4);
    }
    const std::string folder = program_folder();
    const std::string exact = folder + stem + ".gau";
    if (readable(exact)) {
        return exact;
    }
    std::error_code error;
    const std::string wanted = lower_case(stem + ".gau");
    std::vector<std::string> matches;
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
        if (lower_case(entry.path().filename().string()) == wanted) {
            matches.push_back(entry.path().string());
        }
    }
    std::sort(matches.begin(), matches.end());
    return matches.empty() ? exact : matches.front();
}

std::vector<std::string> panel_module_paths(const PanelConfig& config)
{
    std::vector<std::string> paths;
    for (const PanelWindow& window : config.windows) {
        for (const PanelGaugeEntry& entry : window.gauges) {
            const std::string path = panel_module_path(entry.module);
            if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
                paths.push_back(path);
            }
        }
    }
    return paths;
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

namespace {

Bitmap read_background(const PanelConfig& config, const PanelWindow& window)
{
    auto refuse = [&](const std::string& reason) { return Error(config.path, window.file_line, reason); };
    std::vector<std::string> candidates;
    if (has_separator(window.file)) {
        candidates.push_back(window.file);
    }
    candidates.push_back(folder_of(config.path) + window.file);
    candidates.push_back(program_folder() + window.file);
    for (const std::string& candidate : candidates) {
        std::ifstream file(candidate, std::ios::binary);
        if (!file) {
            continue;
        }
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (bytes.size() < 14 || bytes[0] != 'B' || bytes[1] != 'M') {
            throw refuse(candidate + " is not a BMP file");
        }
        Bitmap bitmap;
        std::string error;
        if (!decode_dib(bytes.data() + 14, bytes.size() - 14, bitmap, error)) {
            throw refuse(candidate + ": " + error);
        }
        return bitmap;
    }
    throw refuse("the background bitmap '" + window.file + "' is neither beside the configuration nor beside panelhost");
}

} // namespace

Panel place_panel(const PanelConfig& config, Host& host)
{
    const PanelWindow& window = config.windows.front();
    Panel panel;
    panel.path = config.path;
    panel.title = window.title;
    if (!window.file.empty()) {
        panel.background = read_background(config, window);
        panel.width = panel.background->width;
        panel.height = panel.background->height;
    } else {
        // No picture: one pixel a millimetre.
        panel.width = int(std::lround(*window.size_mm_width));
        panel.height = int(std::lround(window.size_mm_height.value_or(*window.size_mm_width)));
        if (panel.width > MAX_PANEL_SIDE || panel.height > MAX_PANEL_SIDE) {
            throw Error(config.path, window.line,
                        "the window is larger than " + std::to_string(MAX_PANEL_SIDE) + " pixels");
        }
    }
    panel.pixels_per_mm = window.size_mm_width ? double(panel.width) / *window.size_mm_width : 1.0;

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
        const double aspect = double(gauge->height) / double(gauge->width);
        if (entry.width) {
            placed.width = *entry.width;
        } else if (gauge->header->size_x_mm != 0) {
            placed.width = double(gauge->header->size_x_mm) * panel.pixels_per_mm;
        } else {
            placed.width = gauge->width;
        }
        if (entry.height) {
            placed.height = *entry.height;
        } else if (!entry.width && gauge->header->size_y_mm != 0) {
            placed.height = double(gauge->header->size_y_mm) * panel.pixels_per_mm;
        } else {
            placed.height = placed.width * aspect;
        }
        panel.gauges.push_back(placed);
    }
    return panel;
}

const PlacedGauge* Panel::gauge_at(int x, int y, SINT32& gauge_x, SINT32& gauge_y) const
{
    const double cx = double(x) + 0.5, cy = double(y) + 0.5;
    for (auto it = gauges.rbegin(); it != gauges.rend(); ++it) {
        if (!it->contains(cx, cy)) {
            continue;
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

} // namespace

Image panel_background(const Panel& panel, Light light)
{
    if (!panel.background) {
        return Image{};
    }
    Surface surface(panel.width, panel.height);
    surface.draw(background_picture(*panel.background), 0, 0, panel.width, panel.height, background_dimming(light),
                 true);
    return surface.image();
}

Image render_panel(const Panel& panel, Light light, double scale)
{
    if (!(scale > 0.0) || scale > MAX_PANEL_SCALE) {
        throw Error("a panel scale must lie above 0 and at most " + std::to_string(int(MAX_PANEL_SCALE)));
    }
    Surface surface(int(std::lround(panel.width * scale)), int(std::lround(panel.height * scale)));
    if (panel.background) {
        surface.draw(background_picture(*panel.background), 0, 0, surface.width(), surface.height(),
                     background_dimming(light), true);
    }
    for (const PlacedGauge& placed : panel.gauges) {
        surface.draw(render_gauge(*placed.gauge, light), placed.x * scale, placed.y * scale, placed.width * scale,
                     placed.height * scale);
    }
    return surface.image();
}

} // namespace velko
