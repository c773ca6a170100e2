// Panel layout and drawing: every window of a configuration laid out on a
// host (placeholders for the gauges its modules could not give), drawn at
// any scale.
#include "panel/panel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

#include "common/error.h"
#include "common/files.h"
#include "common/json.h"
#include "common/lines.h"
#include "draw/box_draw.h"
#include "draw/font.h"

namespace velko {

namespace {

// Lays windows out and turns them into pixels. For a window, frame_window runs before size_gauge,
// because gauge sizes in millimetres need the pixels_per_mm it sets; the result is a Panel, which
// panel_picture reduces to the PanelPicture that drawing takes. Surface collects the drawing as
// premultiplied doubles, for a whole picture or a band of its rows, and write_into turns them into
// straight 8-bit pixels. draw_base puts down the background and placeholders, and
// render_panel_picture blends the gauges' rows over them band by band.
constexpr double SAMPLE_EPSILON = 1e-9; // a ratio this close to a whole number counts as it

// Keeps the trailing separator so that a file name can follow directly: "panels/a.cfg" gives
// "panels/". A path without a separator gives an empty folder.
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

// Gathers the places where the name is found, in order of preference, and returns the first that
// can be read and decoded. A candidate that is there but damaged ends the search with an Error
// instead of giving way to the next, so a broken bitmap is not hidden by another of the same name.
Bitmap read_background(const PanelConfig& config, const std::string& name, int line)
{
    // Builds the Error without throwing it; the places below throw it, so that their failures
    // carry the configuration's path and line.
    auto refuse = [&](const std::string& reason) { return Error(config.path, line, reason); };
    // As the host finds it on Windows: in any case, '\\' or '/' between folders.
    std::vector<std::string> folders;
    if (has_separator(name)) {
        folders.push_back(""); // a path of its own: from the working folder, or absolute
    }
    folders.push_back(folder_of(config.path));
    folders.push_back(program_folder());
    std::vector<std::string> candidates;
    for (const std::string& folder : folders) {
        if (std::optional<std::string> found = find_in_any_case(folder, name)) {
            candidates.push_back(*found);
        }
    }
    for (const std::string& candidate : candidates) {
        std::optional<std::string> read;
        try {
            read = read_file_if_there(candidate, FileKind::bitmap);
        } catch (const Error& e) {
            throw refuse(e.what());
        }
        // No content and no exception: the next candidate gets its turn.
        if (!read) {
            continue;
        }
        const std::string& bytes = *read;
        // 14 bytes is the size of a BMP file header. The length is tested first, so the two
        // signature bytes can be indexed even for an empty file.
        if (bytes.size() < 14 || bytes[0] != 'B' || bytes[1] != 'M') {
            throw refuse(candidate + " is not a BMP file");
        }
        Bitmap bitmap;
        std::string error;
        if (!decode_bmp_file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), bitmap, error)) {
            throw refuse(candidate + ": " + error);
        }
        return bitmap;
    }
    throw refuse("the background bitmap '" + name + "' is neither beside the configuration nor beside panelhost");
}

// The window's frame: its pixels, background and how its millimetres
// convert. Returns what a gauge line's pixels are multiplied by: with a
// file_1024 background the lines still give pixels of `file`'s bitmap.
// Throws Error at the configuration's line.
std::pair<double, double> frame_window(const PanelConfig& config, const PanelWindow& window, bool resolution_1024,
                                       Panel& panel)
{
    // Stays at 1 unless the shown bitmap differs from the one the gauge lines were written for.
    std::pair<double, double> factor{1.0, 1.0};
    if (!window.drawable()) {
        throw Error(config.path, window.line,
                    "window " + panel.name() +
                        " has neither a background bitmap (file=) nor a size (size_mm=), so it cannot be drawn");
    }
    if (resolution_1024 && !window.file_1024.empty()) {
        panel.background = read_background(config, window.file_1024, window.file_1024_line);
        // The second bitmap is decoded for its size alone. With a shown bitmap 1024 wide and a
        // `file` 640 wide the factor is 1.6, so a gauge line at x 100 lands on window pixel 160.
        // Without `file` the lines count as pixels of the shown bitmap.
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
        // No picture: one pixel a millimetre. size_mm is within MIN_SIZE_MM
        // and MAX_SIZE_MM, so the rounding cannot overflow.
        const double width = std::round(*window.size_mm_width);
        // A width without a height makes a square: 300 alone gives 300 x 300.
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
    // The width alone decides the rate: a background 640 wide with a size_mm width of 320 gives 2
    // pixels a millimetre. Without size_mm the rate is 1.
    panel.pixels_per_mm = window.size_mm_width ? double(panel.width) / *window.size_mm_width : 1.0;
    const auto sane_rate = [](double rate) { return rate >= MIN_PIXELS_PER_MM && rate <= MAX_PIXELS_PER_MM; };
    // Both axes must lie within the limits, though the vertical rate is not kept. The comparisons
    // in sane_rate are false for NaN, so that is refused too.
    if (!sane_rate(panel.pixels_per_mm) ||
        (window.size_mm_height && !sane_rate(double(panel.height) / *window.size_mm_height))) {
        throw Error(config.path, window.line, "size_mm makes " + json::number(panel.pixels_per_mm) +
                        " pixels a millimetre of the background's " + std::to_string(panel.width) + " x " +
                        std::to_string(panel.height) + " (" + json::number(MIN_PIXELS_PER_MM) + " to " +
                        json::number(MAX_PIXELS_PER_MM) + ")");
    }
    return factor;
}

// A gauge's box: the line's size, else the gauge's own (module header).
// A box below a pixel draws nothing and, drawn from a large bitmap, would
// take that many samples a pixel; one beyond the largest window is no box a
// panel needs: Error at the gauge's line.
void size_gauge(const PanelConfig& config, const PanelGaugeEntry& entry, const GaugeState& gauge, double pixels_per_mm,
                PlacedGauge& placed)
{
    // Needs a gauge width other than 0; place_panel tests for it before it calls.
    const double aspect = double(gauge.height) / double(gauge.width);
    if (entry.width) {
        placed.width = *entry.width;
    } else if (gauge.header->size_x_mm != 0) {
        placed.width = double(gauge.header->size_x_mm) * pixels_per_mm;
    } else {
        placed.width = gauge.width;
    }
    // The module's height counts only when the line gives neither side. With a width alone the
    // gauge keeps its proportions: a gauge of 200 x 100 with a width of 80 becomes 80 x 40,
    // whatever size_y_mm says.
    if (entry.height) {
        placed.height = *entry.height;
    } else if (!entry.width && gauge.header->size_y_mm != 0) {
        placed.height = double(gauge.header->size_y_mm) * pixels_per_mm;
    } else {
        placed.height = placed.width * aspect;
    }
    // Written as a negated "within the limits" so that NaN, which fails each comparison, is
    // refused as well. The box is still in the line's pixels here; place_panels applies the
    // file_1024 factor afterwards.
    if (!(placed.width >= 1 && placed.height >= 1 && placed.width <= MAX_PANEL_SIDE &&
          placed.height <= MAX_PANEL_SIDE)) {
        throw Error(config.path, entry.line,
                    "the gauge's box would be " + json::rounded(placed.width) + " x " + json::rounded(placed.height) +
                        " pixels; a box is 1 to " + std::to_string(MAX_PANEL_SIDE) +
                        " pixels a side (give its width and height)");
    }
}

// Copies what needs no bitmap. It runs before frame_window, whose messages name the window, and it
// leaves an undrawable window with its title, number and position.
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

// Fills one Panel per window, in the configuration's order. Read strictly, the first problem
// leaves as an Error; otherwise an undrawable window stays in the list and a gauge with an
// impossible box is dropped, so that one bad line does not cost the rest of the panel.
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
            // The window may already hold a background and a size, since frame_window can throw
            // after setting them. `problem` is therefore what tells whether it can be drawn, not
            // its size.
            panel.unusable = problem.what();
            panel.problem = problem;
            if (window.drawable()) { // a window without a size was warned of while reading
                warnings.push_back(PanelWarning{config.path, problem.line(),
                                                problem.message() + ": window " + panel.name() + " cannot be drawn"});
            }
            // Kept without gauges, so the windows hold their places and the first is still the
            // first.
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
                try {
                    // The rate is divided by fx because the box is multiplied by fx below. With
                    // 3.2 window pixels a millimetre and a factor of 1.6, a gauge 50 mm wide is
                    // 100 line pixels here and 160 window pixels in the end.
                    size_gauge(config, entry, *placed.gauge, panel.pixels_per_mm / fx, placed);
                } catch (const Error& e) {
                    if (loading.strict) {
                        throw;
                    }
                    warnings.push_back(PanelWarning{config.path, entry.line, e.message() + ": passed over"});
                    // Leaves before the push_back, so a gauge passed over gets no placeholder
                    // either.
                    continue;
                }
            } else {
                placed.placeholder = entry.name();
                placed.reason = reason;
                // A line with a width of 90 and no height gives a box of 90 x 90.
                placed.width = entry.width.value_or(PLACEHOLDER_SIDE);
                placed.height = entry.height.value_or(int(placed.width));
            }
            // From here the box is in window pixels, for gauges and placeholders alike. Position
            // and size must take the same factor, or boxes that touch in the file would part or
            // overlap.
            placed.x = entry.x * fx;
            placed.y = entry.y * fy;
            placed.width *= fx;
            placed.height *= fy;
            panel.gauges.push_back(placed);
        }
        panels.windows.push_back(std::move(panel));
    }
    // Sorts the warnings the caller passed in together with those added here. Being stable, it
    // keeps the order of warnings that share a line.
    std::stable_sort(warnings.begin(), warnings.end(),
                     [](const PanelWarning& a, const PanelWarning& b) { return a.line < b.line; });
    return panels;
}

// Stops short of loading, so no host is needed. The configuration is read first because the module
// folders are searched for what it names.
PanelFile open_panel_file(const std::string& path, const PanelLoading& loading, const ModuleOpener& open)
{
    PanelFile file;
    // Held through a shared pointer, so the configuration keeps its address when the PanelFile is
    // moved or copied.
    file.config = std::make_shared<const PanelConfig>(read_panel_config(path, PanelReading{loading.strict}));
    file.modules = PanelModules(*file.config, module_folders(loading.gauge_folders, path), open, loading.strict);
    file.warnings = file.config->warnings;
    file.warnings.insert(file.warnings.end(), file.modules.warnings().begin(), file.modules.warnings().end());
    std::stable_sort(file.warnings.begin(), file.warnings.end(),
                     [](const PanelWarning& a, const PanelWarning& b) { return a.line < b.line; });
    return file;
}

// The modules must be loaded before place_panels asks them for gauges on the host. The new
// warnings are sorted among themselves and then appended, so those already in `warnings` stay in
// front; if the layout throws, `warnings` is left as it was.
Panels load_panel_file(PanelFile& file, Host& host, const PanelLoading& loading, std::vector<PanelWarning>& warnings)
{
    std::vector<PanelWarning> more = file.modules.load(host);
    Panels panels = place_panels(*file.config, host, file.modules, loading, more);
    warnings.insert(warnings.end(), more.begin(), more.end());
    return panels;
}

// Takes the first window, so config.windows must not be empty. It has no lenient mode: a missing
// gauge or an impossible box throws.
Panel place_panel(const PanelConfig& config, Host& host)
{
    const PanelWindow& window = config.windows.front();
    Panel panel = window_header(config, window);
    // The returned factor can be ignored: with resolution_1024 false it is 1 on both axes, so the
    // lines' pixels are the window's.
    frame_window(config, window, false, panel);
    for (const PanelGaugeEntry& entry : window.gauges) {
        GaugeState* gauge = host.find_gauge(entry.gauge);
        // A gauge without pixels counts as absent. It would otherwise reach the division by its
        // width in size_gauge.
        if (gauge == nullptr || gauge->width <= 0 || gauge->height <= 0) {
            throw Error(config.path, entry.line, "no loaded module has a gauge '" + entry.gauge + "'");
        }
        PlacedGauge placed;
        placed.gauge = gauge;
        placed.line = entry.line;
        placed.x = entry.x;
        placed.y = entry.y;
        size_gauge(config, entry, *gauge, panel.pixels_per_mm, placed);
        panel.gauges.push_back(placed);
    }
    return panel;
}

const Panel* Panels::find(const std::string& id) const { return find_window(windows, id); }

// Goes from the most specific name to the least. The number is padded to two digits, so an unnamed
// window 5 is "Window05".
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

// Goes through the list backwards, so where boxes overlap the later one answers. gauge_x and
// gauge_y are written for a gauge only; for a placeholder or no hit they keep the caller's values.
const PlacedGauge* Panel::gauge_at(int x, int y, SINT32& gauge_x, SINT32& gauge_y) const
{
    // Tests the pixel's centre, so a box that covers less than half of a pixel at its edge does
    // not claim it.
    const double cx = double(x) + 0.5, cy = double(y) + 0.5;
    for (auto it = gauges.rbegin(); it != gauges.rend(); ++it) {
        if (!it->contains(cx, cy)) {
            continue;
        }
        if (it->gauge == nullptr) {
            return &*it; // a placeholder: nothing under it answers
        }
        const int w = it->gauge->width, h = it->gauge->height;
        // Scales the offset in the box to the gauge's pixels: for a gauge 100 wide in a box of 50
        // at x 10, window pixel 10 has its centre 0.5 into the box and gives gauge pixel 1. The
        // clamp catches rounding at the right and bottom edges, where the result could reach w or
        // h.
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
    // Built once, on the first call; the language makes that initialisation happen once even with
    // several threads. It spares the sampling loop a division for each source pixel it reads.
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
    // Checked before the pixels are allocated. The product is taken in 64 bits, as two large sides
    // could overflow an int.
    if (width_ > MAX_PICTURE_SIDE || height_ > MAX_PICTURE_SIDE || int64_t(width_) * height_ > MAX_PICTURE_PIXELS) {
        throw Error("a picture of " + std::to_string(width_) + " x " + std::to_string(height_) +
                        " pixels is beyond what the host draws (" + std::to_string(MAX_PICTURE_SIDE) + " a side, " +
                        std::to_string(MAX_PICTURE_PIXELS) + " in all)");
    }
    pixels_.resize(size_t(width_) * size_t(height_));
}

// Overwrites instead of blending. Coordinates are those of the whole picture: a surface with top_
// 256 stores picture row 256 in its row 0, and what lies outside the surface is cut off.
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
    // Colours are multiplied by their alpha before they are interpolated. Otherwise the colour
    // stored in fully transparent pixels would bleed into the edges of what is visible.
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
    // Three bytes a pixel and no alpha, so each source pixel is opaque and needs no
    // multiplication.
    draw_texels(
        [rgb](size_t i) {
            const uint8_t* p = rgb + i * 3;
            return Premultiplied{double(p[0]), double(p[1]), double(p[2]), 1.0};
        },
        picture.width, picture.height, x, y, width, height, dimming, clamp_edges);
}

// Works backwards from the output: for each pixel the box reaches, it takes a grid of samples in
// the source, interpolates each between four source pixels, averages them and blends the mean over
// what is there. The same code thus serves for enlarging, where one sample is enough, and for
// shrinking, where a single one would skip source pixels.
template <typename Texels>
void Surface::draw_texels(const Texels& texels, int pw, int ph, double x, double y, double width, double height,
                          double dimming, bool clamp_edges)
{
    // `!(width > 0)` also holds for NaN. Infinite values have to go as well, since they would
    // spoil the steps and positions computed below.
    if (!(width > 0) || !(height > 0) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) ||
        !std::isfinite(height)) {
        return;
    }
    auto texel = [&](int tx, int ty) -> Premultiplied {
        // With clamp_edges the border pixels repeat outwards and the picture stays solid up to its
        // edge. Without it the outside is transparent, so the edge fades when enlarged.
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
    // A picture 300 wide drawn 100 wide has a step of 3 and takes 3 samples; the epsilon keeps a
    // step of 3.0000000001 from asking for a fourth. When enlarging, the step is below 1 and the
    // lower bound gives one sample.
    const int samples_x = int(std::clamp(std::ceil(step_x - SAMPLE_EPSILON), 1.0, double(pw)));
    const int samples_y = int(std::clamp(std::ceil(step_y - SAMPLE_EPSILON), 1.0, double(ph)));
    // Divides by the full number of samples, including those skipped as outside the box. A pixel
    // the box half covers therefore comes out half transparent.
    const double share = 1.0 / double(int64_t(samples_x) * samples_y);

    // The rows and columns the box reaches on this surface.
    const auto within = [](double v, int low, int high) { return int(std::clamp(v, double(low), double(high))); };
    // Floor and ceil take in pixels the box covers in part. The clamp comes before the conversion
    // to int, which a far-off position could overflow.
    const int x0 = within(std::floor(x), 0, width_), x1 = within(std::ceil(x + width), 0, width_);
    // Rows are limited to this band but stay in picture coordinates, so a box that crosses two
    // bands is sampled at the same points as in one piece and shows no seam.
    const int y0 = within(std::floor(y), top_, top_ + height_), y1 = within(std::ceil(y + height), top_, top_ + height_);
    for (int py = y0; py < y1; ++py) {
        for (int px = x0; px < x1; ++px) {
            Premultiplied sum;
            for (int sy = 0; sy < samples_y; ++sy) {
                // Samples sit at the centres of equal parts of the pixel. With a step of 2 and 2
                // samples, output row 0 of a box at 0 reads v = 0.5 and 1.5, the centres of source
                // rows 0 and 1.
                const double v = (double(py) + (sy + 0.5) / samples_y - y) * step_y;
                for (int sx = 0; sx < samples_x; ++sx) {
                    const double u = (double(px) + (sx + 0.5) / samples_x - x) * step_x;
                    if (!clamp_edges && (u < 0 || v < 0 || u >= pw || v >= ph)) {
                        continue; // outside the box
                    }
                    // A source pixel's centre lies at its index plus a half, so the half is taken
                    // off to find the neighbours. u = 2.25 gives 1.75: a quarter of pixel 1 and
                    // three quarters of pixel 2.
                    const double fx = u - 0.5, fy = v - 0.5;
                    // Floor, not a conversion to int, which rounds towards zero: for u = 0.2 the
                    // position is -0.3 and must give pixel -1 with a share of 0.7, not pixel 0
                    // with a negative share.
                    const double bx = std::floor(fx), by = std::floor(fy);
                    const double tx = fx - bx, ty = fy - by;
                    const int ix = int(bx), iy = int(by);
                    const Premultiplied s00 = texel(ix, iy), s10 = texel(ix + 1, iy);
                    const Premultiplied s01 = texel(ix, iy + 1), s11 = texel(ix + 1, iy + 1);
                    // The four weights add up to 1, so an even area keeps its value.
                    const double w00 = (1 - tx) * (1 - ty), w10 = tx * (1 - ty), w01 = (1 - tx) * ty, w11 = tx * ty;
                    sum.r += s00.r * w00 + s10.r * w10 + s01.r * w01 + s11.r * w11;
                    sum.g += s00.g * w00 + s10.g * w10 + s01.g * w01 + s11.g * w11;
                    sum.b += s00.b * w00 + s10.b * w10 + s01.b * w01 + s11.b * w11;
                    sum.a += s00.a * w00 + s10.a * w10 + s01.a * w01 + s11.a * w11;
                }
            }
            // Where nothing was covered, the surface keeps its pixel.
            const double a = sum.a * share;
            if (a <= 0.0) {
                continue;
            }
            Premultiplied& d = pixels_[size_t(py - top_) * size_t(width_) + size_t(px)];
            const double keep = 1.0 - a;
            // Dimming scales the colour and leaves alpha alone, so a dimmed picture still hides
            // what is below it: an opaque 200 at a dimming of 0.5 becomes 100, not a half
            // transparent 200.
            d.r = sum.r * share * dimming + d.r * keep;
            d.g = sum.g * share * dimming + d.g * keep;
            d.b = sum.b * share * dimming + d.b * keep;
            d.a = a + d.a * keep;
        }
    }
}

// `out` must already have this surface's width and hold the rows from top_ on. Transparent pixels
// are passed over, so the caller has to zero `out` beforehand.
void Surface::write_into(Image& out) const
{
    // Rounds to the nearest value and clamps before the conversion, since a double outside a
    // byte's range has no defined result there.
    auto channel = [](double v) { return uint8_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); };
    uint8_t* rows = out.rgba.data() + size_t(top_) * size_t(width_) * 4;
    for (size_t i = 0; i < pixels_.size(); ++i) {
        const Premultiplied& p = pixels_[i];
        uint8_t* o = rows + i * 4;
        if (p.a <= 0.0) {
            continue;
        }
        // Blending can leave alpha a hair above 1. The division then undoes the premultiplication:
        // red 50 at alpha 0.5 is stored as 100 with an alpha byte of 128.
        const double a = std::min(p.a, 1.0);
        o[0] = channel(p.r / a);
        o[1] = channel(p.g / a);
        o[2] = channel(p.b / a);
        o[3] = channel(a * 255.0);
    }
}

// Blends one row of samples that starts at picture column x0. A row outside this band is ignored,
// so callers may offer rows without knowing the band.
void Surface::blend_row(int y, int x0, const Sample* row, int count)
{
    if (y < top_ || y >= top_ + height_) {
        return;
    }
    // Cuts the row to the surface: 30 samples starting 10 columns before the right edge draw their
    // first 10.
    const int from = std::max(0, -x0), to = std::min(count, width_ - x0);
    Premultiplied* out = &pixels_[size_t(y - top_) * size_t(width_) + size_t(x0)];
    for (int x = from; x < to; ++x) {
        const Sample& s = row[x];
        if (s.a <= 0.0) {
            continue;
        }
        Premultiplied& d = out[x];
        const double keep = 1.0 - s.a;
        // The sample's colour is added as it stands because it is premultiplied already;
        // multiplying by s.a again would darken soft edges.
        d.r = s.r + d.r * keep;
        d.g = s.g + d.g * keep;
        d.b = s.b + d.b * keep;
        d.a = s.a + d.a * keep;
    }
}

// For a surface whose top_ is 0: `out` gets height_ rows, while write_into starts at row top_. The
// zeros matter, as they are what transparent pixels keep.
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
    // The 8-bit output is allocated whole, but the doubles exist for one band at a time, which
    // bounds the memory a large picture needs while it is drawn.
    Image out;
    out.width = width;
    out.height = height;
    out.rgba.assign(size_t(width) * size_t(height) * 4, 0);
    // A picture 4096 wide gets bands of 256 rows. The inner maximum avoids a division by 0, and
    // the outer one keeps the loop moving for a picture wider than a band has pixels.
    const int rows = int(std::max<int64_t>(1, BAND_PIXELS / std::max(width, 1)));
    for (int top = 0; top < height; top += rows) {
        // The last band may be shorter. draw_band runs once for each band and draws in the whole
        // picture's coordinates; the surface cuts off the rest.
        Surface band(width, std::min(rows, height - top), top);
        draw_band(band);
        band.write_into(out);
    }
    return out;
}

} // namespace

namespace {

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
constexpr int PLACEHOLDER_MAX_PICTURE = 2048; // pixels a side

// Sets an opaque pixel and ignores one outside the image, so callers need no bounds checks of
// their own.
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

// One pixel, to be stretched over the window. A plain colour thus takes the same path as a bitmap,
// dimming included.
Image colour_picture(const Rgb& c)
{
    Image picture;
    picture.width = picture.height = 1;
    picture.rgba = {c[0], c[1], c[2], 255};
    return picture;
}

// Everything render_panel draws under the gauges, on a band of the output:
// the background bitmap, or the window's colour where it has none, then the
// placeholders (their pictures made once, `placeholders`).
void draw_base(Surface& band, const PanelPicture& picture, double scale, int width, int height,
               const std::vector<Image>& placeholders)
{
    const double dimming = background_dimming(picture.light);
    // The colour counts only without a bitmap. Both calls clamp the edges; for the one-pixel
    // picture this is essential, as it would otherwise fade out from its centre.
    if (picture.background != nullptr) {
        band.draw(*picture.background, 0, 0, width, height, dimming, true);
    } else if (picture.background_color) {
        band.draw(colour_picture(*picture.background_color), 0, 0, width, height, dimming, true);
    }
    for (size_t i = 0; i < picture.placeholders.size(); ++i) {
        const PanelPicture::Placeholder& p = picture.placeholders[i];
        // placeholders[i] must be the picture made for picture.placeholders[i], the order
        // placeholder_pictures returns them in.
        band.draw(placeholders[i], p.x * scale, p.y * scale, p.width * scale, p.height * scale, dimming);
    }
}

// The placeholders' pictures at the output's size (at most a side of the
// output, and of PLACEHOLDER_MAX_PICTURE: a larger one is drawn from that).
std::vector<Image> placeholder_pictures(const PanelPicture& picture, double scale, int width, int height)
{
    std::vector<Image> out;
    for (const PanelPicture::Placeholder& p : picture.placeholders) {
        const auto side = [&](double v, int most) {
            // A box 90 wide at scale 1.5 gets a picture 135 wide, so its writing is made at the
            // drawn size instead of being stretched. The lower bound keeps a tiny box from ending
            // up with an empty picture.
            return int(std::clamp(std::lround(v * scale), 1L, long(std::min(most, PLACEHOLDER_MAX_PICTURE))));
        };
        out.push_back(placeholder_picture(p.name, side(p.width, std::max(width, 1)), side(p.height, std::max(height, 1))));
    }
    return out;
}

// True also for a window with neither bitmap nor colour, as long as it has no placeholder: there
// is nothing to lay over or in place of the bitmap.
bool base_is_background_alone(const Panel& panel)
{
    return panel.placeholders() == 0 && (panel.background || !panel.background_color);
}

// Throws the Error kept by place_panels, so a window passed over leniently while loading still
// reports its own line when someone asks for its picture.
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
            // Adding x and y makes the stripes diagonal: 5 of every 12 pixels along a row, moved
            // one pixel to the left with each row down.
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
        // Stops at scale 1 whether or not the text fits, so each caller measures again afterwards.
        while (scale > 1 && widest(lines, scale) > room) {
            --scale;
        }
        return scale;
    };
    std::vector<std::string> lines{name};
    int text_scale = largest_fitting(lines);
    const size_t bang = name.find('!');
    if (widest(lines, text_scale) > room && bang != std::string::npos) {
        // The '!' stays on the first line, so "Module!Gauge" becomes "Module!" and "Gauge". The
        // scale is then chosen anew, as the shorter lines may allow a larger one.
        lines = {name.substr(0, bang + 1), name.substr(bang + 1)};
        text_scale = largest_fitting(lines);
    }
    if (widest(lines, text_scale) > room) {
        // Reached only at scale 1, hence no scale in the division. In a very narrow picture `room`
        // can be negative; at least one character a piece keeps the loop below advancing.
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
    // Negative when the plate is larger than the picture. The loops below start and end inside the
    // frame, so the plate does not paint over it.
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

// An empty image means there is nothing under the gauges. The window is drawn at scale 1, through
// draw_base like the full picture.
Image panel_background(const Panel& panel, Light light)
{
    if (!panel.background && !panel.background_color && panel.placeholders() == 0) {
        return Image{};
    }
    const PanelPicture picture = panel_picture(panel, light);
    const std::vector<Image> placeholders = placeholder_pictures(picture, 1.0, panel.width, panel.height);
    return banded_picture(panel.width, panel.height, [&](Surface& band) {
        draw_base(band, picture, 1.0, panel.width, panel.height, placeholders);
    });
}

// An empty result says that the base is the bitmap alone, or nothing, and that no layer was made.
// Otherwise it holds a sample for each output pixel, drawn on one Surface without bands, so the
// limits on a Surface's size apply to the whole.
std::vector<Sample> panel_base_layer(const Panel& panel, Light light, double scale)
{
    if (base_is_background_alone(panel)) {
        return {};
    }
    const PanelPicture picture = panel_picture(panel, light);
    // Rounded as in render_panel_picture, so both give the same size for the same scale.
    const int width = int(std::lround(panel.width * scale)), height = int(std::lround(panel.height * scale));
    Surface surface(width, height);
    draw_base(surface, picture, scale, width, height, placeholder_pictures(picture, scale, width, height));
    return surface.samples();
}

// Splits the gauge list in two, each part in its original order; placeholders are drawn with the
// base and so lie under the gauges. The result points at the panel's background without copying
// it, so the panel must outlive it and stay unchanged.
PanelPicture panel_picture(const Panel& panel, Light light)
{
    PanelPicture picture;
    picture.width = panel.width;
    picture.height = panel.height;
    picture.background = panel.background ? &*panel.background : nullptr;
    picture.background_color = panel.background_color;
    picture.light = light;
    for (const PlacedGauge& placed : panel.gauges) {
        if (placed.gauge == nullptr) {
            picture.placeholders.push_back({placed.placeholder, placed.x, placed.y, placed.width, placed.height});
        } else {
            picture.gauges.push_back({gauge_looks(*placed.gauge, light), placed.x, placed.y, placed.width, placed.height});
        }
    }
    return picture;
}

Image render_panel(const Panel& panel, Light light, double scale)
{
    check_drawable(panel);
    return render_panel_picture(panel_picture(panel, light), scale);
}

Image render_panel_picture(const PanelPicture& panel, double scale)
{
    // `!(scale > 0.0)` refuses NaN along with 0 and negative scales.
    if (!(scale > 0.0) || scale > MAX_PANEL_SCALE) {
        throw Error("a panel scale must lie above 0 and at most " + std::to_string(int(MAX_PANEL_SCALE)));
    }
    check_picture_scale("the panel picture", panel.width, panel.height, scale);
    const int width = int(std::lround(panel.width * scale)), height = int(std::lround(panel.height * scale));
    // Each gauge's box, what it derives from the bitmaps and its looks in it.
    struct Boxed {
        // Members are initialised in the order they are declared, not the order written here: the
        // cache needs the box and the painter needs the cache, so the declarations below must keep
        // their order.
        Boxed(const PanelPicture::Box& placed, const Box& on_output)
            : box(on_output), cache(box), painter(placed.looks, cache)
        {
        }
        const Box box;
        BoxCache cache;
        BoxPainter painter;
    };
    // Held by pointer so that a Boxed stays at its address while the vector grows; its painter was
    // built from the cache beside it.
    std::vector<std::unique_ptr<Boxed>> boxes;
    for (const PanelPicture::Box& placed : panel.gauges) {
        // Built once, before the bands, so what a cache derives from the bitmaps serves all the
        // bands its box crosses.
        boxes.push_back(std::make_unique<Boxed>(
            placed, make_box(placed.looks.width, placed.looks.height, placed.x * scale, placed.y * scale,
                             placed.width * scale, placed.height * scale, width, height)));
    }
    const std::vector<Image> placeholders = placeholder_pictures(panel, scale, width, height);
    std::vector<Sample> row;
    return banded_picture(width, height, [&](Surface& band) {
        draw_base(band, panel, scale, width, height, placeholders);
        for (const auto& boxed : boxes) {
            const Box& box = boxed->box;
            const BoxPainter* painter = &boxed->painter;
            // One buffer serves all boxes and bands. resize leaves old samples in place, so
            // paint_row has to write the box's full width.
            row.resize(size_t(std::max(box.width(), 0)));
            // The part of the box inside this band: rows 200 to 500 give 200 to 256 in a first
            // band of 256 rows, and the next band goes on at 256.
            const int y0 = std::max(box.y.first, band.top()), y1 = std::min(box.y.last, band.top() + band.height());
            for (int y = y0; y < y1; ++y) {
                // paint_row counts rows from the top of the box, blend_row from the top of the
                // picture.
                painter->paint_row(y - box.y.first, row.data());
                band.blend_row(y, box.x.first, row.data(), box.width());
            }
        }
    });
}

// For a real gauge only, as placed.gauge is dereferenced: a placeholder must be sorted out before.
// The scaling matches render_panel_picture, so the box falls on the same output pixels.
Box panel_box(const PlacedGauge& placed, double scale, int out_width, int out_height)
{
    return make_box(*placed.gauge, placed.x * scale, placed.y * scale, placed.width * scale, placed.height * scale,
                    out_width, out_height);
}

} // namespace velko
