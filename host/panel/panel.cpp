// Panel layout and drawing: the main window of a configuration laid out on
// a host, drawn at any scale, and the modules a configuration names.
#include "panel/panel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "common/error.h"
#include "common/files.h"
#include "common/json.h"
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
        std::optional<std::string> read;
        try {
            read = read_file_if_there(candidate, FileKind::bitmap);
        } catch (const Error& e) {
            throw refuse(e.what());
        }
        if (!read) {
            continue;
        }
        const std::string& bytes = *read;
        if (bytes.size() < 14 || bytes[0] != 'B' || bytes[1] != 'M') {
            throw refuse(candidate + " is not a BMP file");
        }
        Bitmap bitmap;
        std::string error;
        if (!decode_dib(reinterpret_cast<const uint8_t*>(bytes.data()) + 14, bytes.size() - 14, bitmap, error)) {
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
        // No picture: one pixel a millimetre. size_mm is within MIN_SIZE_MM
        // and MAX_SIZE_MM, so the rounding cannot overflow.
        const double width = std::round(*window.size_mm_width);
        const double height = std::round(window.size_mm_height.value_or(*window.size_mm_width));
        if (width < 1 || height < 1 || width > MAX_PANEL_SIDE || height > MAX_PANEL_SIDE) {
            throw Error(config.path, window.line,
                        "without a background, size_mm is the window's size in pixels (one a millimetre), 1 to " +
                            std::to_string(MAX_PANEL_SIDE) + " a side, not " + json::number(width) + " x " +
                            json::number(height));
        }
        panel.width = int(width);
        panel.height = int(height);
    }
    panel.pixels_per_mm = window.size_mm_width ? double(panel.width) / *window.size_mm_width : 1.0;
    const auto sane_rate = [](double rate) { return rate >= MIN_PIXELS_PER_MM && rate <= MAX_PIXELS_PER_MM; };
    if (!sane_rate(panel.pixels_per_mm) ||
        (window.size_mm_height && !sane_rate(double(panel.height) / *window.size_mm_height))) {
        throw Error(config.path, window.line, "size_mm makes " + json::number(panel.pixels_per_mm) +
                        " pixels a millimetre of the background's " + std::to_string(panel.width) + " x " +
                        std::to_string(panel.height) + " (" + json::number(MIN_PIXELS_PER_MM) + " to " +
                        json::number(MAX_PIXELS_PER_MM) + ")");
    }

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
        // A box below a pixel draws nothing and, drawn from a large bitmap,
        // would take that many samples a pixel; one beyond the largest window
        // is no box a panel needs.
        if (!(placed.width >= 1 && placed.height >= 1 && placed.width <= MAX_PANEL_SIDE &&
              placed.height <= MAX_PANEL_SIDE)) {
            throw Error(config.path, entry.line, "the gauge's box would be " +
                            json::rounded(placed.width) + " x " + json::rounded(placed.height) +
                            " pixels; a box is 1 to " + std::to_string(MAX_PANEL_SIDE) +
                            " pixels a side (give its width and height)");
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

namespace {

// A band of a large picture holds about this many pixels.
constexpr int64_t BAND_PIXELS = int64_t(1) << 20;

// The alpha of each byte value as the drawing takes it.
const double* alpha_shares()
{
    static const auto table = [] {
        std::array<double, 256> shares{};
        for (int i = 0; i < 256; ++i) {
            shares[size_t(i)] = i / 255.0;
        }
        return shares;
    }();
    return table.data();
}

} // namespace

Surface::Surface(int width, int height, int top)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), top_(top)
{
    if (width_ > MAX_PICTURE_SIDE || height_ > MAX_PICTURE_SIDE || int64_t(width_) * height_ > MAX_PICTURE_PIXELS) {
        throw Error("a picture of " + std::to_string(width_) + " x " + std::to_string(height_) +
                        " pixels is beyond what the host draws (" + std::to_string(MAX_PICTURE_SIDE) + " a side, " +
                        std::to_string(MAX_PICTURE_PIXELS) + " in all)");
    }
    pixels_.resize(size_t(width_) * size_t(height_));
}

void Surface::fill(int x, int y, int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    for (int py = std::max(y, top_); py < std::min(y + height, top_ + height_); ++py) {
        for (int px = std::max(x, 0); px < std::min(x + width, width_); ++px) {
            pixels_[size_t(py - top_) * size_t(width_) + size_t(px)] = Premultiplied{double(r), double(g), double(b), 1.0};
        }
    }
}

void Surface::draw(const Image& picture, double x, double y, double width, double height, double dimming,
                   bool clamp_edges)
{
    if (picture.width <= 0 || picture.height <= 0) {
        return;
    }
    const uint8_t* rgba = picture.rgba.data();
    const double* shares = alpha_shares();
    draw_texels(
        [rgba, shares](size_t i) {
            const uint8_t* p = rgba + i * 4;
            const double a = shares[p[3]];
            return Premultiplied{p[0] * a, p[1] * a, p[2] * a, a};
        },
        picture.width, picture.height, x, y, width, height, dimming, clamp_edges);
}

void Surface::draw(const Bitmap& picture, double x, double y, double width, double height, double dimming,
                   bool clamp_edges)
{
    if (picture.width <= 0 || picture.height <= 0) {
        return;
    }
    const uint8_t* rgb = picture.rgb.data();
    draw_texels(
        [rgb](size_t i) {
            const uint8_t* p = rgb + i * 3;
            return Premultiplied{double(p[0]), double(p[1]), double(p[2]), 1.0};
        },
        picture.width, picture.height, x, y, width, height, dimming, clamp_edges);
}

template <typename Texels>
void Surface::draw_texels(const Texels& texels, int pw, int ph, double x, double y, double width, double height,
                          double dimming, bool clamp_edges)
{
    if (!(width > 0) || !(height > 0) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) ||
        !std::isfinite(height)) {
        return;
    }
    auto texel = [&](int tx, int ty) -> Premultiplied {
        if (clamp_edges) {
            tx = std::clamp(tx, 0, pw - 1);
            ty = std::clamp(ty, 0, ph - 1);
        } else if (tx < 0 || ty < 0 || tx >= pw || ty >= ph) {
            return {};
        }
        return texels(size_t(ty) * size_t(pw) + size_t(tx));
    };
    // Source pixels per output pixel, and the samples each output pixel
    // takes: no more across than the picture has pixels, so a picture drawn
    // smaller than a pixel takes each of its pixels once.
    const double step_x = pw / width, step_y = ph / height;
    const int samples_x = int(std::clamp(std::ceil(step_x - SAMPLE_EPSILON), 1.0, double(pw)));
    const int samples_y = int(std::clamp(std::ceil(step_y - SAMPLE_EPSILON), 1.0, double(ph)));
    const double share = 1.0 / double(int64_t(samples_x) * samples_y);

    // The rows and columns the box reaches on this surface.
    const auto within = [](double v, int low, int high) { return int(std::clamp(v, double(low), double(high))); };
    const int x0 = within(std::floor(x), 0, width_), x1 = within(std::ceil(x + width), 0, width_);
    const int y0 = within(std::floor(y), top_, top_ + height_), y1 = within(std::ceil(y + height), top_, top_ + height_);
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
            Premultiplied& d = pixels_[size_t(py - top_) * size_t(width_) + size_t(px)];
            const double keep = 1.0 - a;
            d.r = sum.r * share * dimming + d.r * keep;
            d.g = sum.g * share * dimming + d.g * keep;
            d.b = sum.b * share * dimming + d.b * keep;
            d.a = a + d.a * keep;
        }
    }
}

void Surface::write_into(Image& out) const
{
    auto channel = [](double v) { return uint8_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); };
    uint8_t* rows = out.rgba.data() + size_t(top_) * size_t(width_) * 4;
    for (size_t i = 0; i < pixels_.size(); ++i) {
        const Premultiplied& p = pixels_[i];
        uint8_t* o = rows + i * 4;
        if (p.a <= 0.0) {
            continue;
        }
        const double a = std::min(p.a, 1.0);
        o[0] = channel(p.r / a);
        o[1] = channel(p.g / a);
        o[2] = channel(p.b / a);
        o[3] = channel(a * 255.0);
    }
}

Image Surface::image() const
{
    Image out;
    out.width = width_;
    out.height = height_;
    out.rgba.assign(pixels_.size() * 4, 0);
    write_into(out);
    return out;
}

namespace {

double background_dimming(Light light) { return light == Light::night ? NIGHT_DIMMING : 1.0; }

// A picture of width x height drawn a band of rows at a time: `draw_band`
// draws everything on each band.
template <typename DrawBand> Image banded_picture(int width, int height, const DrawBand& draw_band)
{
    Image out;
    out.width = width;
    out.height = height;
    out.rgba.assign(size_t(width) * size_t(height) * 4, 0);
    const int rows = int(std::max<int64_t>(1, BAND_PIXELS / std::max(width, 1)));
    for (int top = 0; top < height; top += rows) {
        Surface band(width, std::min(rows, height - top), top);
        draw_band(band);
        band.write_into(out);
    }
    return out;
}

} // namespace

Image panel_background(const Panel& panel, Light light)
{
    if (!panel.background) {
        return Image{};
    }
    return banded_picture(panel.width, panel.height, [&](Surface& band) {
        band.draw(*panel.background, 0, 0, panel.width, panel.height, background_dimming(light), true);
    });
}

PanelPicture panel_picture(const Panel& panel, Light light)
{
    PanelPicture picture;
    picture.width = panel.width;
    picture.height = panel.height;
    picture.background = panel.background ? &*panel.background : nullptr;
    picture.light = light;
    for (const PlacedGauge& placed : panel.gauges) {
        picture.gauges.push_back({gauge_looks(*placed.gauge, light), placed.x, placed.y, placed.width, placed.height});
    }
    return picture;
}

Image render_panel(const Panel& panel, Light light, double scale)
{
    return render_panel_picture(panel_picture(panel, light), scale);
}

Image render_panel_picture(const PanelPicture& panel, double scale)
{
    if (!(scale > 0.0) || scale > MAX_PANEL_SCALE) {
        throw Error("a panel scale must lie above 0 and at most " + std::to_string(int(MAX_PANEL_SCALE)));
    }
    check_picture_scale("the panel picture", panel.width, panel.height, scale);
    const int width = int(std::lround(panel.width * scale)), height = int(std::lround(panel.height * scale));
    std::vector<Image> pictures;
    for (const PanelPicture::Box& box : panel.gauges) {
        pictures.push_back(render_looks(box.looks));
    }
    return banded_picture(width, height, [&](Surface& band) {
        if (panel.background != nullptr) {
            band.draw(*panel.background, 0, 0, width, height, background_dimming(panel.light), true);
        }
        for (size_t i = 0; i < panel.gauges.size(); ++i) {
            const PanelPicture::Box& box = panel.gauges[i];
            band.draw(pictures[i], box.x * scale, box.y * scale, box.width * scale, box.height * scale);
        }
    });
}

} // namespace velko
