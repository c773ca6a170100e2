// The keys of a [WindowNN] section: one table of them, each with the
// function that reads its value into the window. The same table names the
// keys in the warning about an unknown key, so the two cannot disagree.
#include <algorithm>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/panel_reader.h"
#include "common/text.h"

namespace velko::panel_file {

namespace {

constexpr int MAX_WINDOW_POSITION = 8; // the host's nine window positions, 0 to 8

// Keys of the host's window sections that change nothing panelhost draws:
// read, and passed over without a word (they are not faults of the file).
const char* const HOST_WINDOW_KEYS[] = {
    "window_size_ratio", // the host's scaling of window_size
    "windowsize_ratio", // the same, as some files spell it
    "pixel_size", // a 3D cockpit texture's pixels; a window's are its bitmap's
    "nomenu", // whether the window is in the host's menu
    "child_3d", // a window drawn inside the 3D view
    "alpha_blend", // how see-through the host draws the window
    "render_3d_window", // the 3D view behind the window
    "type", // the kind of window the host makes
    "sizeable", // whether the user may resize the window
    "always_visible", // the window kept on top by the host
};

// X,Y or W,H as two numbers; one number for W,H is both (the same share of
// the screen's width and height); nothing when it is not.
std::optional<ScreenFraction> fraction_pair(const std::string& value, bool size)
{
    const std::vector<std::string> fields = split(value, ',');
    if (fields.size() > 2 || (fields.size() == 1 && !size)) {
        return std::nullopt;
    }
    const auto x = size ? positive_number(fields[0]) : finite_number(fields[0]);
    const auto y = fields.size() == 1 ? x : size ? positive_number(fields[1]) : finite_number(fields[1]);
    if (!x || !y) {
        return std::nullopt;
    }
    return ScreenFraction{*x, *y};
}

std::optional<Rgb> colour(const std::string& value)
{
    const std::vector<std::string> fields = split(value, ',');
    if (fields.size() != 3) {
        return std::nullopt;
    }
    Rgb rgb{};
    for (size_t i = 0; i < 3; ++i) {
        const auto n = whole_number(fields[i]);
        if (!n || *n < 0 || *n > 255) {
            return std::nullopt;
        }
        rgb[i] = uint8_t(*n);
    }
    return rgb;
}

// Reads a gaugeNN line into `entry`; false (with the warning) when it cannot.
// Module!Gauge, x, y, width, height, then the gauge's parameter: everything
// after the fifth comma, commas and all. An empty width or height is the
// gauge's own, as a missing one; an empty or missing x or y is 0, with a
// warning (the gauge is kept, at the window's edge).
bool read_gauge(Reader& reader, int line, const std::string& value, PanelGaugeEntry& entry)
{
    std::vector<std::string> fields;
    size_t at = 0;
    while (at != std::string::npos && fields.size() < 5) {
        const size_t comma = value.find(',', at);
        const size_t length = comma == std::string::npos ? comma : comma - at;
        fields.emplace_back(trimmed(std::string_view(value).substr(at, length)));
        at = comma == std::string::npos ? comma : comma + 1;
    }
    if (at != std::string::npos) {
        // Commas at the end ("x, y, w, h, ," as some editors leave them) are not a parameter.
        std::string_view rest = trimmed(std::string_view(value).substr(at));
        while (!rest.empty() && rest.back() == ',') {
            rest = trimmed(rest.substr(0, rest.size() - 1));
        }
        entry.parameter = rest;
    }
    const size_t bang = fields[0].find('!');
    if (bang == std::string::npos || fields[0].find('!', bang + 1) != std::string::npos) {
        reader.pass_over(line, quoted_word(fields[0]) + " is not Module!Gauge");
        return false;
    }
    entry.module = trimmed(std::string_view(fields[0]).substr(0, bang));
    entry.gauge = trimmed(std::string_view(fields[0]).substr(bang + 1));
    if (entry.module.empty() || entry.gauge.empty()) {
        reader.pass_over(line, quoted_word(fields[0]) + " is not Module!Gauge");
        return false;
    }
    fields.resize(5);
    const char* const names[] = {"", "x", "y", "width", "height"};
    std::optional<int> numbers[5];
    for (size_t i = 1; i < 5; ++i) {
        if (fields[i].empty()) {
            continue;
        }
        const auto n = whole_number(fields[i]);
        // A gauge may hang off the window's left or top edge as off its others.
        const int least = i >= 3 ? 1 : -MAX_PANEL_SIDE;
        if (!n || *n < least || *n > MAX_PANEL_SIDE) {
            reader.pass_over(line, std::string("bad ") + names[i] + " " + quoted_word(fields[i]) + " (a whole number of pixels, " +
                                       std::to_string(least) + " to " + std::to_string(MAX_PANEL_SIDE) + ")");
            return false;
        }
        numbers[i] = *n;
    }
    if (!numbers[1] || !numbers[2]) {
        const char* missing = !numbers[1] && !numbers[2] ? "x and y" : !numbers[1] ? "x" : "y";
        reader.pass_over(line, std::string("no ") + missing + " (Module!Gauge, x, y[, width[, height]])",
                         std::string(missing) + (numbers[1] || numbers[2] ? " is" : " are") + " taken as 0");
    }
    entry.x = numbers[1].value_or(0);
    entry.y = numbers[2].value_or(0);
    entry.width = numbers[3];
    entry.height = numbers[4];
    return true;
}

// The readers of the keys, one a key (window_pos and window_size share one).

void read_gauge_key(Reader& reader, int line, const std::string& key, const std::string& value, PanelWindow& window)
{
    PanelGaugeEntry entry;
    entry.line = line;
    entry.number = *numbered(key, "gauge");
    if (read_gauge(reader, line, value, entry)) {
        window.gauges.push_back(entry);
    }
}

void read_file(Reader&, int line, const std::string&, const std::string& value, PanelWindow& window)
{
    window.file = value;
    window.file_line = line;
}

void read_file_1024(Reader&, int line, const std::string&, const std::string& value, PanelWindow& window)
{
    window.file_1024 = value;
    window.file_1024_line = line;
}

void read_file_1024_night(Reader&, int line, const std::string&, const std::string& value, PanelWindow& window)
{
    window.file_1024_night = value;
    window.file_1024_night_line = line;
}

void read_size_mm(Reader& reader, int line, const std::string&, const std::string& value, PanelWindow& window)
{
    const std::vector<std::string> fields = split(value, ',');
    if (fields.size() > 2) {
        reader.pass_over(line, "expected size_mm=WIDTH[,HEIGHT]");
        return;
    }
    const auto width = positive_number(fields[0]);
    const auto height = fields.size() > 1 ? positive_number(fields[1]) : std::nullopt;
    const auto sane = [](const std::optional<double>& mm) { return mm && *mm >= MIN_SIZE_MM && *mm <= MAX_SIZE_MM; };
    if (!sane(width) || (fields.size() > 1 && !sane(height))) {
        reader.pass_over(line, "bad size_mm " + quoted_word(value) + " (millimetres, " + json::number(MIN_SIZE_MM) + " to " +
                                   json::number(MAX_SIZE_MM) + ")");
        return;
    }
    window.size_mm_width = width;
    window.size_mm_height = height;
}

void read_position(Reader& reader, int line, const std::string&, const std::string& value, PanelWindow& window)
{
    const auto n = whole_number(value);
    if (!n || *n < 0 || *n > MAX_WINDOW_POSITION) {
        reader.pass_over(line, "bad position " + quoted_word(value) + " (0 to " + std::to_string(MAX_WINDOW_POSITION) + ")");
        return;
    }
    window.position = *n;
}

void read_screen_fraction(Reader& reader, int line, const std::string& key, const std::string& value, PanelWindow& window)
{
    const bool size = key == "window_size";
    const auto pair = fraction_pair(value, size);
    if (!pair) {
        reader.pass_over(line, "bad " + key + " " + quoted_word(value) + " (" + (size ? "W,H or one for both" : "X,Y") +
                                   ": fractions of the screen" + (size ? " above 0)" : ")"));
        return;
    }
    (size ? window.window_size : window.window_pos) = *pair;
}

void read_zorder(Reader& reader, int line, const std::string&, const std::string& value, PanelWindow& window)
{
    const auto n = whole_number(value);
    if (!n) {
        reader.pass_over(line, "bad zorder " + quoted_word(value) + " (a whole number)");
        return;
    }
    window.zorder = *n;
}

void read_background_color(Reader& reader, int line, const std::string&, const std::string& value, PanelWindow& window)
{
    const auto rgb = colour(value);
    if (!rgb) {
        reader.pass_over(line, "bad background_color " + quoted_word(value) + " (R,G,B, each 0 to 255)");
        return;
    }
    window.background_color = *rgb;
}

void read_visible(Reader& reader, int line, const std::string&, const std::string& value, PanelWindow& window)
{
    const std::string v = lower_case(value);
    if (v == "1" || v == "true" || v == "yes") {
        window.visible = true;
    } else if (v == "0" || v == "false" || v == "no") {
        window.visible = false;
    } else {
        reader.pass_over(line, "bad visible " + quoted_word(value) + " (1 or 0)");
    }
}

void read_ident(Reader&, int, const std::string&, const std::string& value, PanelWindow& window) { window.ident = value; }

struct WindowKey {
    std::string_view name;
    bool numbered; // the name is the start of "gaugeNN"
    void (*read)(Reader& reader, int line, const std::string& key, const std::string& value, PanelWindow& window);
};

// In the order the warning about an unknown key lists them.
constexpr WindowKey WINDOW_KEYS[] = {
    {"file", false, read_file},
    {"file_1024", false, read_file_1024},
    {"file_1024_night", false, read_file_1024_night},
    {"size_mm", false, read_size_mm},
    {"position", false, read_position},
    {"window_pos", false, read_screen_fraction},
    {"window_size", false, read_screen_fraction},
    {"zorder", false, read_zorder},
    {"background_color", false, read_background_color},
    {"visible", false, read_visible},
    {"ident", false, read_ident},
    {"gauge", true, read_gauge_key},
};

// "file, file_1024, ..., gaugeNN".
std::string known_keys()
{
    std::string list;
    for (const WindowKey& known : WINDOW_KEYS) {
        if (!list.empty()) {
            list += ", ";
        }
        list += known.name;
        if (known.numbered) {
            list += "NN";
        }
    }
    return list;
}

} // namespace

void read_window_key(Reader& reader, int line, const std::string& key, const std::string& value, PanelWindow& window)
{
    for (const WindowKey& known : WINDOW_KEYS) {
        if (known.numbered ? numbered(key, std::string(known.name)).has_value() : key == known.name) {
            known.read(reader, line, key, value, window);
            return;
        }
    }
    for (const char* host_key : HOST_WINDOW_KEYS) {
        if (key == host_key) {
            return;
        }
    }
    static const std::string KNOWN_KEYS = known_keys();
    reader.pass_over_once(key, line, "unknown key " + quoted_word(key) + " (" + KNOWN_KEYS + ")");
}

} // namespace velko::panel_file
