// Panel layout: every window of a configuration laid out on a host
// (placeholders for the gauges its modules could not give), and the gauge
// under a point.
#include "panel/layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "common/error.h"
#include "common/files.h"
#include "common/json.h"
#include "common/text.h"
#include "panel/placeholder.h"

namespace velko {

namespace {

std::string folder_of(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool has_separator(const std::string& name)
{
    return name.find('/') != std::string::npos || name.find('\\') != std::string::npos;
}

// The bitmap, or nothing when it is neither beside the configuration nor
// beside the program; throws Error at the line for one that is there but
// cannot be read.
std::optional<Bitmap> read_background(const PanelConfig& config, const std::string& name, int line)
{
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
        if (!read) {
            continue;
        }
        const std::string& bytes = *read;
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
    return std::nullopt;
}

Error missing_background(const PanelConfig& config, const std::string& name, int line)
{
    return Error(config.path, line,
                 "the background bitmap " + quoted_word(name) +
                     " is neither beside the configuration nor beside panelhost");
}

// The size of a window whose bitmap is missing: size_mm's shape at one
// pixel a millimetre, or at as many as the box around its gauges' lines
// needs (from the window's top left; a line without a width counts as
// PLACEHOLDER_SIDE square), else that box alone; MISSING_WINDOW_SIDE square
// for a window with neither. `pixels_per_mm` gets how its millimetres
// convert.
std::pair<int, int> missing_window_size(const PanelWindow& window, double& pixels_per_mm)
{
    double right = 0, bottom = 0;
    for (const PanelGaugeEntry& entry : window.gauges) {
        const double width = entry.width.value_or(PLACEHOLDER_SIDE);
        right = std::max(right, double(entry.x) + width);
        bottom = std::max(bottom, double(entry.y) + (entry.height ? double(*entry.height) : width));
    }
    const auto side = [](double v) { return int(std::clamp(std::round(v), 1.0, double(MAX_PANEL_SIDE))); };
    pixels_per_mm = 1.0;
    if (window.size_mm_width) {
        const double w = *window.size_mm_width;
        pixels_per_mm = std::max(pixels_per_mm, right / w);
        if (window.size_mm_height) {
            pixels_per_mm = std::max(pixels_per_mm, bottom / *window.size_mm_height);
        }
        pixels_per_mm = std::min(pixels_per_mm, MAX_PIXELS_PER_MM);
        const double width = w * pixels_per_mm;
        const double height = window.size_mm_height ? *window.size_mm_height * pixels_per_mm
                                                    : (bottom > 0 ? bottom : width);
        return {side(width), side(height)};
    }
    if (right <= 0 || bottom <= 0) {
        return {MISSING_WINDOW_SIDE, MISSING_WINDOW_SIDE};
    }
    return {side(right), side(bottom)};
}

// The window's frame: its pixels, background and how its millimetres
// convert. Returns what a gauge line's pixels are multiplied by: with a
// file_1024 background the lines still give pixels of `file`'s bitmap.
// Throws Error at the configuration's line. A bitmap that is missing throws
// too unless `missing` is given: it then gets the reason, and the window a
// placeholder of its size as its background.
std::pair<double, double> frame_window(const PanelConfig& config, const PanelWindow& window, bool resolution_1024,
                                       WindowLayout& panel, std::optional<Error>* missing = nullptr)
{
    std::pair<double, double> factor{1.0, 1.0};
    if (!window.drawable()) {
        throw Error(config.path, window.line,
                    panel.label() +
                        " has neither a background bitmap (file=) nor a size (size_mm=), so it cannot be drawn");
    }
    // The bitmap of that line; one that is missing throws, or without
    // `missing` leaves the window without a background and the reason there.
    const auto background = [&](const std::string& name, int line) -> std::optional<Bitmap> {
        std::optional<Bitmap> bitmap = read_background(config, name, line);
        if (!bitmap && missing == nullptr) {
            throw missing_background(config, name, line);
        }
        if (!bitmap && !*missing) {
            *missing = missing_background(config, name, line);
        }
        return bitmap;
    };
    std::string file = window.file;
    if (resolution_1024 && !window.file_1024.empty()) {
        file = window.file_1024;
        panel.background = background(window.file_1024, window.file_1024_line);
        if (!window.file.empty()) {
            const std::optional<Bitmap> lines_bitmap = background(window.file, window.file_line);
            if (panel.background && lines_bitmap) {
                factor = {double(panel.background->width) / double(lines_bitmap->width),
                          double(panel.background->height) / double(lines_bitmap->height)};
            }
        }
    } else if (!window.file.empty()) {
        panel.background = background(window.file, window.file_line);
    }
    if (missing != nullptr && *missing) {
        // A placeholder of the window's size, its gauges' lines in its pixels.
        factor = {1.0, 1.0};
        const auto [width, height] = missing_window_size(window, panel.pixels_per_mm);
        panel.width = width;
        panel.height = height;
        panel.background = missing_background_picture(file, width, height);
        panel.background_missing = (*missing)->message();
        return factor;
    }
    if (panel.background) {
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
    return factor;
}

// A gauge's box: the line's size, else the gauge's own (module header).
// A box below a pixel draws nothing and, drawn from a large bitmap, would
// take that many samples a pixel; one beyond the largest window is no box a
// panel needs: Error at the gauge's line.
void size_gauge(const PanelConfig& config, const PanelGaugeEntry& entry, const GaugeState& gauge, double pixels_per_mm,
                PlacedGauge& placed)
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
    if (!(placed.width >= 1 && placed.height >= 1 && placed.width <= MAX_PANEL_SIDE &&
          placed.height <= MAX_PANEL_SIDE)) {
        throw Error(config.path, entry.line,
                    "the gauge's box would be " + json::rounded(placed.width) + " x " + json::rounded(placed.height) +
                        " pixels; a box is 1 to " + std::to_string(MAX_PANEL_SIDE) +
                        " pixels a side (give its width and height)");
    }
}

// The night picture of a window's file_1024 background: another bitmap of
// the same size. One that cannot be used is passed over with a warning (the
// day picture is drawn dimmed at night); read strictly it is an Error.
void read_night_background(const PanelConfig& config, const PanelWindow& window, bool strict, WindowLayout& panel,
                           std::vector<PanelWarning>& warnings)
{
    try {
        std::optional<Bitmap> found = read_background(config, window.file_1024_night, window.file_1024_night_line);
        if (!found) {
            throw missing_background(config, window.file_1024_night, window.file_1024_night_line);
        }
        Bitmap night = std::move(*found);
        if (night.width != panel.width || night.height != panel.height) {
            throw Error(config.path, window.file_1024_night_line,
                        "the night picture " + quoted_word(window.file_1024_night) + " is " +
                            std::to_string(night.width) + " x " + std::to_string(night.height) + ", its day picture " +
                            quoted_word(window.file_1024) + " " + std::to_string(panel.width) + " x " +
                            std::to_string(panel.height));
        }
        panel.night_background = std::move(night);
    } catch (const Error& problem) {
        if (strict) {
            throw;
        }
        warnings.push_back(PanelWarning{config.path, problem.line(),
                                        problem.message() + ": " + panel.label() +
                                            " is drawn at night from its day picture, dimmed"});
    }
}

WindowLayout window_header(const PanelConfig& config, const PanelWindow& window)
{
    WindowLayout panel;
    panel.path = config.path;
    panel.title = window.title;
    panel.number = window.number;
    panel.section = window.section;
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

PanelLayout place_panels(const PanelConfig& config, Host& host, const PanelModules& modules, const PanelLoading& loading,
                    std::vector<PanelWarning>& warnings)
{
    PanelLayout panels;
    panels.path = config.path;
    for (const PanelWindow& window : config.windows) {
        WindowLayout panel = window_header(config, window);
        std::pair<double, double> factor;
        std::optional<Error> missing;
        try {
            factor = frame_window(config, window, loading.resolution_1024, panel, loading.strict ? nullptr : &missing);
        } catch (const Error& problem) {
            if (loading.strict) {
                throw;
            }
            panel.unusable = problem.what();
            panel.problem = problem;
            if (window.drawable()) { // a window without a size was warned of while reading
                warnings.push_back(PanelWarning{config.path, problem.line(),
                                                problem.message() + ": " + panel.label() + " cannot be drawn"});
            }
            panels.windows.push_back(std::move(panel));
            continue;
        }
        if (missing) {
            warnings.push_back(PanelWarning{config.path, missing->line(),
                                            missing->message() + ": " + panel.label() +
                                                " is drawn as a placeholder of " + std::to_string(panel.width) +
                                                " x " + std::to_string(panel.height) + " pixels"});
        } else if (loading.resolution_1024 && !window.file_1024.empty() && !window.file_1024_night.empty()) {
            read_night_background(config, window, loading.strict, panel, warnings);
        }
        const auto [fx, fy] = factor;
        panel.line_scale_x = fx;
        panel.line_scale_y = fy;
        for (const PanelGaugeEntry& entry : window.gauges) {
            PlacedGauge placed;
            placed.line = entry.line;
            std::string reason;
            placed.gauge = modules.gauge_of(entry, host, reason);
            if (placed.gauge != nullptr) {
                try {
                    size_gauge(config, entry, *placed.gauge, panel.pixels_per_mm / fx, placed);
                } catch (const Error& e) {
                    if (loading.strict) {
                        throw;
                    }
                    warnings.push_back(PanelWarning{config.path, entry.line, e.message() + ": passed over"});
                    continue;
                }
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

PanelLayout load_panel_file(PanelFile& file, Host& host, const PanelLoading& loading, std::vector<PanelWarning>& warnings)
{
    std::vector<PanelWarning> more = file.modules.load(host);
    PanelLayout panels = place_panels(*file.config, host, file.modules, loading, more);
    warnings.insert(warnings.end(), more.begin(), more.end());
    return panels;
}

WindowLayout place_panel(const PanelConfig& config, Host& host)
{
    const PanelWindow& window = config.windows.front();
    WindowLayout panel = window_header(config, window);
    frame_window(config, window, false, panel);
    for (const PanelGaugeEntry& entry : window.gauges) {
        GaugeState* gauge = host.find_gauge(entry.gauge);
        if (gauge == nullptr || gauge->width <= 0 || gauge->height <= 0) {
            throw Error(config.path, entry.line, "no loaded module has a gauge " + quoted_word(entry.gauge));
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

const WindowLayout* PanelLayout::find(const std::string& id) const { return find_window(windows, id); }

std::string WindowLayout::name() const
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

const Bitmap* WindowLayout::background_in(Light light) const
{
    if (light == Light::night && night_background) {
        return &*night_background;
    }
    return background ? &*background : nullptr;
}

double WindowLayout::background_dimming(Light light) const
{
    return light == Light::night && !night_background ? NIGHT_DIMMING : 1.0;
}

size_t WindowLayout::placeholders() const
{
    return size_t(std::count_if(gauges.begin(), gauges.end(), [](const PlacedGauge& p) { return p.gauge == nullptr; }));
}

const PlacedGauge* WindowLayout::gauge_at(int x, int y, SINT32& gauge_x, SINT32& gauge_y) const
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

} // namespace velko
