// Panel configurations, panel layout and drawing.
//
// The configuration is read the way users write it: section names and keys
// in any case, spaces around '=', ',' and '!', comments after "//" or at a
// ';' that starts a line. Anything else it cannot understand stops it with
// the file and line.
#include "panel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "box_draw.h"
#include "lines.h"

namespace velko {

namespace {

// Turns configuration text into pictures in three stages. Parsing checks the whole text and gives
// windows sorted by number, each with its gauges sorted by number; placing then ties the first
// window's entries to gauges the host has already loaded and works out their boxes in panel
// pixels. Drawing puts the background on a Surface and blends the gauges over it in list order,
// and hit testing walks the same list backwards so that it agrees with what is on top. Syntax
// faults are thrown as PanelError, later ones as HostError.
constexpr int MAX_WINDOW_POSITION = 8; // the host's nine window positions, 0 to 8
constexpr int MAX_PANEL_SIDE = 8192; // window pixels; anything bigger is a broken file
constexpr double MAX_SCALE = 16.0;
// Taken off before rounding up, so that a ratio such as 3.0000000001 from floating-point division
// gives 3 samples and not 4.
constexpr double SAMPLE_EPSILON = 1e-9; // a ratio this close to a whole number counts as it

// Strips spaces and tabs only; a blank text gives an empty string, which the parser's emptiness
// checks rely on.
std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Empty parts are kept, so callers can count fields and refuse blank ones: "a,,b" gives three
// parts, "a," gives two, and an empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        const size_t next = text.find(separator, at);
        parts.push_back(trimmed(text.substr(at, next == std::string::npos ? std::string::npos : next - at)));
        if (next == std::string::npos) {
            return parts;
        }
        at = next + 1;
    }
}

// The entire text must be the number: "12px", "1.5", a lone "+" and a value too large for int all
// give nothing. The '+' is skipped by hand because from_chars does not take one; a minus sign
// passes, so callers check the range themselves.
std::optional<int> whole_number(const std::string& text)
{
    int value = 0;
    const char* first = text.c_str() + (!text.empty() && text[0] == '+' ? 1 : 0);
    const char* last = text.c_str() + text.size();
    const auto result = std::from_chars(first, last, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != last) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> positive_number(const std::string& text)
{
    double value = 0;
    const char* last = text.c_str() + text.size();
    const auto result = std::from_chars(text.c_str(), last, value);
    // The finite check is needed because from_chars also reads "inf" and "nan". Zero is refused
    // too, as the width becomes a divisor when the panel is placed.
    if (text.empty() || result.ec != std::errc() || result.ptr != last || !std::isfinite(value) || value <= 0) {
        return std::nullopt;
    }
    return value;
}

// "window00", "window 00": the number; nothing for anything else.
std::optional<int> numbered(const std::string& lowered, const std::string& word)
{
    if (lowered.compare(0, word.size(), word) != 0) {
        return std::nullopt;
    }
    const std::string digits = trimmed(lowered.substr(word.size()));
    // Checking for digits first keeps signs out: "window -1" and "window+1" are not window names,
    // though whole_number alone would read both.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return whole_number(digits);
}

// Inner runs of spaces become one: "[Window   Titles]" is "[window titles]".
std::string squeezed(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\t') {
            c = ' ';
        }
        // A space is kept only after a non-space, which drops leading ones and shortens runs. One
        // trailing space can remain, and the final trim removes it.
        if (c != ' ' || (!out.empty() && out.back() != ' ')) {
            out += c;
        }
    }
    return trimmed(out);
}

// Keeps the closing separator so that a file name can be appended directly: "panel/panel.cfg"
// gives "panel/", and a bare "panel.cfg" gives an empty string, meaning the current folder.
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

std::string PanelError::text() const { return file + ":" + std::to_string(line) + ": " + message; }

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

PanelConfig parse_panel_config(const std::string& bytes, const std::string& path)
{
    // One pass over the lines fills the windows and sets titles aside; checks that need the whole
    // text, such as titles without a window, follow the loop. The first fault throws, so a caller
    // gets either a complete configuration or none.
    PanelConfig config;
    config.path = path;
    // Throws on every call, so the code after a failed check may dereference the value it has just
    // tested.
    auto fail = [&](int line, const std::string& message) { throw PanelError{path, line, message}; };

    enum class Section { none, titles, window };
    Section section = Section::none;
    // A map, since its elements stay where they are when others are added: `window` points into it
    // while lines are read. Its order also makes the finished list ascend by window number.
    std::map<int, PanelWindow> windows;
    std::map<int, std::pair<int, std::string>> titles; // window -> line, title
    PanelWindow* window = nullptr;
    std::set<std::string> keys; // of the current section, lower case

    TextLines lines(bytes);
    std::string line;
    while (lines.next(line)) {
        const int line_number = lines.number();
        if (line_number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            line.erase(0, 3); // a byte order mark
        }
        if (const auto u = control_character(line)) {
            fail(line_number, "unreadable bytes (control character " + std::to_string(*u) + ")");
        }
        // Cut before trimming, so the spaces ahead of a comment go as well. This applies inside
        // values too: a title or file name ends at its first "//".
        const size_t comment = line.find("//");
        if (comment != std::string::npos) {
            line.resize(comment);
        }
        line = trimmed(line);
        if (line.empty() || line[0] == ';') {
            continue;
        }

        if (line[0] == '[') {
            // A lone "[" fails here as well, so the line has at least two characters when the
            // brackets are cut off below.
            if (line.back() != ']') {
                fail(line_number, "a section header ends with ']'");
            }
            const std::string name = lower_case(squeezed(line.substr(1, line.size() - 2)));
            // Repeated keys are refused per section, so each header starts with an empty set;
            // otherwise a second window could not have its own file= line.
            keys.clear();
            window = nullptr;
            if (name == "window titles") {
                section = Section::titles;
                continue;
            }
            const auto number = numbered(name, "window");
            if (!number) {
                fail(line_number, "unknown section " + line + " (a panel has [Window Titles] and [WindowNN])");
            }
            // Compared by number and not by spelling, so [Window1] and [Window01] clash. It must
            // come before the operator[] below, which would create the entry.
            if (windows.count(*number) != 0) {
                fail(line_number, "[Window" + std::to_string(*number) + "] is there twice (first at line " +
                                      std::to_string(windows[*number].line) + ")");
            }
            section = Section::window;
            window = &windows[*number];
            window->line = line_number;
            window->number = *number;
            continue;
        }

        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            fail(line_number, "expected KEY=VALUE or a [section], not '" + line + "'");
        }
        const std::string key = lower_case(squeezed(line.substr(0, equals)));
        const std::string value = trimmed(line.substr(equals + 1));
        // Past this check and the titles branch below, the section is a window and `window` is not
        // null.
        if (section == Section::none) {
            fail(line_number, "'" + key + "' comes before any section");
        }
        if (!keys.insert(key).second) {
            fail(line_number, "'" + key + "' is given twice in this section");
        }
        if (value.empty()) {
            fail(line_number, "'" + key + "' has no value");
        }

        if (section == Section::titles) {
            const auto number = numbered(key, "window");
            if (!number) {
                fail(line_number, "unknown key '" + key + "' in [Window Titles] (WindowNN=title)");
            }
            // Held back until the end, because the titles section may stand before the windows
            // that it names.
            titles[*number] = {line_number, value};
            continue;
        }

        if (const auto number = numbered(key, "gauge")) {
            PanelGaugeEntry entry;
            entry.line = line_number;
            entry.number = *number;
            const std::vector<std::string> fields = split(value, ',');
            // Module!Gauge, x and y are required; width and height may be left off from the end.
            // "M!G,1,2," has four fields, the last one empty, and is refused as a bad width.
            if (fields.size() < 3 || fields.size() > 5) {
                fail(line_number, "expected Module!Gauge, x, y[, width[, height]]");
            }
            const size_t bang = fields[0].find('!');
            // Exactly one '!' is accepted, so neither a module nor a gauge name can contain one.
            if (bang == std::string::npos || fields[0].find('!', bang + 1) != std::string::npos) {
                fail(line_number, "'" + fields[0] + "' is not Module!Gauge");
            }
            entry.module = trimmed(fields[0].substr(0, bang));
            entry.gauge = trimmed(fields[0].substr(bang + 1));
            if (entry.module.empty() || entry.gauge.empty()) {
                fail(line_number, "'" + fields[0] + "' is not Module!Gauge");
            }
            const char* const names[] = {"", "x", "y", "width", "height"};
            int numbers[5] = {};
            for (size_t i = 1; i < fields.size(); ++i) {
                const auto n = whole_number(fields[i]);
                // Positions may be 0, but a written width or height must be at least 1, because
                // hit testing divides by the placed size.
                const int least = i >= 3 ? 1 : 0;
                if (!n || *n < least || *n > MAX_PANEL_SIDE) {
                    fail(line_number, std::string("bad ") + names[i] + " '" + fields[i] + "' (a whole number of pixels, " +
                                          std::to_string(least) + " to " + std::to_string(MAX_PANEL_SIDE) + ")");
                }
                numbers[i] = *n;
            }
            entry.x = numbers[1];
            entry.y = numbers[2];
            if (fields.size() > 3) {
                entry.width = numbers[3];
            }
            if (fields.size() > 4) {
                entry.height = numbers[4];
            }
            window->gauges.push_back(entry);
        } else if (key == "file") {
            window->file = value;
            // Kept because the bitmap is opened only when the panel is placed, and a failure there
            // still has to name this line.
            window->file_line = line_number;
        } else if (key == "size_mm") {
            const std::vector<std::string> fields = split(value, ',');
            if (fields.size() > 2) {
                fail(line_number, "expected size_mm=WIDTH[,HEIGHT]");
            }
            // The width is stored before it is checked; a bad one leaves it empty, and the test
            // below then throws. "size_mm=400" is enough, with the height left unset.
            window->size_mm_width = positive_number(fields[0]);
            if (fields.size() > 1) {
                window->size_mm_height = positive_number(fields[1]);
            }
            if (!window->size_mm_width || (fields.size() > 1 && !window->size_mm_height)) {
                fail(line_number, "bad size_mm '" + value + "' (millimetres above 0)");
            }
        } else if (key == "position") {
            const auto n = whole_number(value);
            if (!n || *n < 0 || *n > MAX_WINDOW_POSITION) {
                fail(line_number, "bad position '" + value + "' (0 to 8)");
            }
            window->position = *n;
        } else if (key == "visible") {
            const std::string v = lower_case(value);
            if (v == "1" || v == "true" || v == "yes") {
                window->visible = true;
            } else if (v == "0" || v == "false" || v == "no") {
                window->visible = false;
            } else {
                fail(line_number, "bad visible '" + value + "' (1 or 0)");
            }
        } else if (key == "ident") {
            window->ident = value;
        } else {
            fail(line_number, "unknown key '" + key + "' (file, size_mm, position, visible, ident, gaugeNN)");
        }
    }

    if (windows.empty()) {
        fail(0, "no [WindowNN] section");
    }
    for (const auto& [number, title] : titles) {
        auto found = windows.find(number);
        if (found == windows.end()) {
            fail(title.first, "a title for Window" + std::to_string(number) + ", which has no section");
        }
        found->second.title = title.second;
    }
    for (auto& [number, w] : windows) {
        // Placing depends on this: without a bitmap it reads the millimetre width with no further
        // check.
        if (w.file.empty() && !w.size_mm_width) {
            fail(w.line, "the window needs file= (its background bitmap) or size_mm=");
        }
        std::map<int, int> seen; // gauge number -> line
        for (const PanelGaugeEntry& entry : w.gauges) {
            // The key set cannot catch this case: "gauge1" and "gauge01" are different keys with
            // the same number. Running before the sort, while entries are still in reading order,
            // makes the line reported as first the earlier one.
            auto [where, fresh] = seen.emplace(entry.number, entry.line);
            if (!fresh) {
                fail(entry.line, "gauge" + std::to_string(entry.number) + " is there twice in this window (first at line " +
                                     std::to_string(where->second) + ")");
            }
        }
        // Gauge numbers decide the stacking, not the order of lines: gauge02 is drawn after
        // gauge01 and covers it where they overlap.
        std::stable_sort(w.gauges.begin(), w.gauges.end(),
                         [](const PanelGaugeEntry& a, const PanelGaugeEntry& b) { return a.number < b.number; });
        config.windows.push_back(std::move(w));
    }
    return config;
}

PanelConfig read_panel_config(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw PanelError{path, 0, "cannot read the panel configuration"};
    }
    // Read in binary so that the parser sees the bytes as stored, without line-end translation by
    // the platform.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return parse_panel_config(bytes, path);
}

std::string panel_module_path(const std::string& module)
{
    // A name with a slash is taken as a path as it stands, with no extension added and no search.
    if (has_separator(module)) {
        return module;
    }
    std::string stem = module;
    // The extension is optional and may be in any case: "Fuel", "Fuel.gau" and "Fuel.GAU" all
    // become the stem "Fuel".
    if (stem.size() > 4 && lower_case(stem.substr(stem.size() - 4)) == ".gau") {
        stem.resize(stem.size() - 4);
    }
    const std::string folder = program_folder();
    const std::string exact = folder + stem + ".gau";
    // The exact spelling wins over other matches and saves the folder scan. The scan below is for
    // file systems that tell case apart, where "fuel" must still find "Fuel.gau".
    if (readable(exact)) {
        return exact;
    }
    std::error_code error;
    const std::string wanted = lower_case(stem + ".gau");
    std::vector<std::string> matches;
    // With the error code given, a folder that cannot be opened yields no entries and does not
    // throw here.
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
        if (lower_case(entry.path().filename().string()) == wanted) {
            matches.push_back(entry.path().string());
        }
    }
    // Directory order is unspecified, so sorting makes the choice between "FUEL.gau" and
    // "Fuel.gau" the same on every run. With no match the exact path is returned although it could
    // not be opened, so callers must expect loading it to fail.
    std::sort(matches.begin(), matches.end());
    return matches.empty() ? exact : matches.front();
}

// Resolves names before comparing, so "Fuel" and "Fuel.gau" give one path. Paths keep the order of
// first use, by window and then by gauge number.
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
    const std::string where = config.path + ":" + std::to_string(window.file_line) + ": ";
    std::vector<std::string> candidates;
    // A path with a folder in it is first tried as written, then below the configuration's folder,
    // then below the program's; a bare name skips the first step.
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
        // The first candidate that opens is final: if it is not a usable bitmap this throws, and
        // later folders are not tried. The size test also covers the 14-byte file header skipped
        // below, as decoding starts at the header that follows it.
        if (bytes.size() < 14 || bytes[0] != 'B' || bytes[1] != 'M') {
            throw HostError(where + candidate + " is not a BMP file");
        }
        Bitmap bitmap;
        std::string error;
        if (!decode_dib(bytes.data() + 14, bytes.size() - 14, bitmap, error)) {
            throw HostError(where + candidate + ": " + error);
        }
        return bitmap;
    }
    throw HostError(where + "the background bitmap '" + window.file +
                    "' is neither beside the configuration nor beside panelhost");
}

} // namespace

// Places the first window only, the one with the lowest number. The gauges' modules must be loaded
// into the host beforehand, and the panel keeps plain pointers to the host's gauges, so it must
// not be used after they are gone.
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
        // A missing height makes the window square.
        panel.height = int(std::lround(window.size_mm_height.value_or(*window.size_mm_width)));
        if (panel.width > MAX_PANEL_SIDE || panel.height > MAX_PANEL_SIDE) {
            throw HostError(config.path + ":" + std::to_string(window.line) + ": the window is larger than " +
                            std::to_string(MAX_PANEL_SIDE) + " pixels");
        }
    }
    // The width alone sets the scale for both directions: a bitmap 800 pixels wide with
    // size_mm=400 gives 2 pixels a millimetre. With no width in millimetres, one pixel counts as
    // one.
    panel.pixels_per_mm = window.size_mm_width ? double(panel.width) / *window.size_mm_width : 1.0;

    for (const PanelGaugeEntry& entry : window.gauges) {
        GaugeState* gauge = host.find_gauge(entry.gauge);
        // Sizes of zero or less are refused with the missing gauges, because the aspect ratio
        // divides by the width and hit testing clamps to the size minus one.
        if (gauge == nullptr || gauge->width <= 0 || gauge->height <= 0) {
            throw HostError(config.path + ":" + std::to_string(entry.line) + ": no loaded module has a gauge '" +
                            entry.gauge + "'");
        }
        PlacedGauge placed;
        placed.gauge = gauge;
        placed.line = entry.line;
        placed.x = entry.x;
        placed.y = entry.y;
        const double aspect = double(gauge->height) / double(gauge->width);
        // The written width comes first, then the gauge's own millimetres, then its pixel size. A
        // gauge 80 mm wide at 2 pixels a millimetre is placed 160 wide.
        if (entry.width) {
            placed.width = *entry.width;
        } else if (gauge->header->size_x_mm != 0) {
            placed.width = double(gauge->header->size_x_mm) * panel.pixels_per_mm;
        } else {
            placed.width = gauge->width;
        }
        if (entry.height) {
            // The gauge's millimetre height counts only when no width was written. With a written
            // width the height follows the picture's proportions: width 100 for a 200 by 150 gauge
            // gives 75.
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
    // Tests the middle of the pixel, in panel pixels. The gauge coordinates are written only on a
    // hit, so callers must check the result before using them.
    const double cx = double(x) + 0.5, cy = double(y) + 0.5;
    // Backwards, since the gauge drawn last lies on top and must receive the click.
    for (auto it = gauges.rbegin(); it != gauges.rend(); ++it) {
        if (!it->contains(cx, cy)) {
            continue;
        }
        const int w = it->gauge->width, h = it->gauge->height;
        // Maps the panel position to the gauge's own pixels: for a 200-wide gauge placed at x 100
        // with width 100, panel pixel 125 gives (125.5 - 100) * 200 / 100 = 51. The clamp keeps
        // rounding at the border from giving an index outside the gauge.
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

// Replaces what is there with an opaque colour, without blending. Parts of the rectangle outside
// the surface are cut off.
void Surface::fill(int x, int y, int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    for (int py = std::max(y, 0); py < std::min(y + height, height_); ++py) {
        for (int px = std::max(x, 0); px < std::min(x + width, width_); ++px) {
            pixels_[size_t(py) * size_t(width_) + size_t(px)] = Premultiplied{double(r), double(g), double(b), 1.0};
        }
    }
}

// Resamples the picture into a box that may lie at fractional positions and partly off the
// surface, then blends it over what is there. Each output pixel averages a grid of bilinear
// samples. With clamp_edges the border pixels extend outwards, so a background has no faded rim;
// without it everything outside the picture is transparent.
void Surface::draw(const Image& picture, double x, double y, double width, double height, double dimming,
                   bool clamp_edges)
{
    // Written as !(width > 0) so that a NaN size is turned away too.
    if (picture.width <= 0 || picture.height <= 0 || !(width > 0) || !(height > 0)) {
        return;
    }
    const int pw = picture.width, ph = picture.height;
    std::vector<Premultiplied> source(size_t(pw) * size_t(ph));
    for (size_t i = 0; i < source.size(); ++i) {
        const uint8_t* p = &picture.rgba[i * 4];
        const double a = p[3] / 255.0;
        // Colours are weighted by alpha before any averaging; otherwise the hidden colour of
        // transparent pixels would bleed into the edges.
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
    // Shrinking takes enough samples to touch every source pixel: 300 into 100 gives a step of 3
    // and 3 samples on this axis. Enlarging 100 to 200 gives a step of 0.5 and a single sample.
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
                        // Skipped samples still count in `share`, so a pixel with half of its
                        // samples outside gets at most half the alpha, which smooths the box's
                        // edge.
                        continue; // outside the box
                    }
                    // Pixel centres lie at halves, hence the shift: u = 2.5 hits source pixel 2
                    // exactly, while u = 3.0 mixes 2 and 3 equally. Floor is needed because a
                    // plain cast would turn -0.3 into 0 and not -1.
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
            // The sum already carries its alpha, so it is added without another multiplication.
            // Dimming darkens the colour but leaves the alpha alone, so a dimmed picture covers as
            // much as a bright one.
            d.r = sum.r * share * dimming + d.r * keep;
            d.g = sum.g * share * dimming + d.g * keep;
            d.b = sum.b * share * dimming + d.b * keep;
            d.a = a + d.a * keep;
        }
    }
}

// Blends samples one to one, with no scaling or dimming. Their colours must already be multiplied
// by alpha, on the surface's 0 to 255 scale. The corner may be negative; rows and columns off the
// surface are skipped.
void Surface::blend_box(const SampleBuffer& picture, int x0, int y0)
{
    for (int y = 0; y < picture.height(); ++y) {
        if (y0 + y < 0 || y0 + y >= height_) {
            continue;
        }
        const Sample* in = picture.row(y);
        for (int x = 0; x < picture.width(); ++x) {
            if (x0 + x < 0 || x0 + x >= width_) {
                continue;
            }
            const Sample& s = in[x];
            if (s.a <= 0.0) {
                continue;
            }
            Premultiplied& d = pixels_[size_t(y0 + y) * size_t(width_) + size_t(x0 + x)];
            const double keep = 1.0 - s.a;
            d.r = s.r + d.r * keep;
            d.g = s.g + d.g * keep;
            d.b = s.b + d.b * keep;
            d.a = s.a + d.a * keep;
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
        // Divides the alpha back out, as the image holds plain colours: red 100 at alpha 0.5
        // becomes 200 with an alpha byte of 128. Pixels with no alpha were skipped above, which
        // avoids dividing by zero and leaves them all zero.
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

// Applies to the bitmap only; gauges receive the light through render_box, so they are not
// darkened a second time here.
double background_dimming(Light light) { return light == Light::night ? NIGHT_DIMMING : 1.0; }

} // namespace

// Without a bitmap the result is an empty image, which callers must allow for. Drawn at its own
// size, each output pixel falls on one source pixel's centre, so only the dimming changes colours.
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
    // The negated test refuses NaN along with zero and negative scales, before any surface is
    // allocated.
    if (!(scale > 0.0) || scale > MAX_SCALE) {
        throw HostError("a panel scale must lie above 0 and at most " + std::to_string(int(MAX_SCALE)));
    }
    // The surface is rounded to whole pixels, 801 at scale 0.5 giving 401, and the background is
    // stretched to fill it, while gauge boxes use the exact scale.
    Surface surface(int(std::lround(panel.width * scale)), int(std::lround(panel.height * scale)));
    if (panel.background) {
        surface.draw(background_picture(*panel.background), 0, 0, surface.width(), surface.height(),
                     background_dimming(light), true);
    }
    // List order is stacking order and must match the backward search in gauge_at.
    for (const PlacedGauge& placed : panel.gauges) {
        const Box box = panel_box(placed, scale, surface.width(), surface.height());
        surface.blend_box(render_box(*placed.gauge, box, light), box.x.first, box.y.first);
    }
    return surface.image();
}

// Position and size are scaled without rounding, so x 11 at scale 1.5 is passed on as 16.5. The
// output size must be that of the surface the box is blended onto.
Box panel_box(const PlacedGauge& placed, double scale, int out_width, int out_height)
{
    return make_box(*placed.gauge, placed.x * scale, placed.y * scale, placed.width * scale, placed.height * scale,
                    out_width, out_height);
}

} // namespace velko
