// Panel configurations.
//
// The configuration is read the way users write it and the way the host
// reads it: section names and keys in any case, spaces around '=', ',' and
// '!', comments after "//" or at a ';' that starts a line, a file in UTF-8,
// in UTF-16 with its byte order mark, or in the Windows code page such files
// were written in. What it does not
// understand is passed over with a warning naming the line; read strictly,
// the first such line stops it.
#include "common/panel_config.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "common/error.h"
#include "common/files.h"
#include "common/encoding.h"
#include "common/json.h"
#include "common/lines.h"
#include "common/text.h"

namespace velko {

namespace {

constexpr int MAX_WINDOW_POSITION = 8; // the host's nine window positions, 0 to 8
constexpr int MAX_GAUGE_FIELDS = 6; // Module!Gauge, x, y, width, height, the gauge's parameter

// Keys of the host's window sections that change nothing panelhost draws.
struct UnusedKey {
    const char* key;
    const char* what;
};
const UnusedKey UNUSED_WINDOW_KEYS[] = {
    {"window_size_ratio", "the host's scaling of window_size"},
    {"nomenu", "whether the window is in the host's menu"},
    {"child_3d", "a window drawn inside the 3D view"},
    {"alpha_blend", "how see-through the host draws the window"},
    {"render_3d_window", "the 3D view behind the window"},
    {"type", "the kind of window the host makes"},
    {"sizeable", "whether the user may resize the window"},
    {"always_visible", "the window kept on top by the host"},
};

// Sections of the host's panel files that are not 2D windows.
struct OtherSection {
    const char* prefix; // the lower-case name, or its start before a number
    bool numbered;
    const char* what;
};
const OtherSection OTHER_SECTIONS[] = {
    {"vcockpit", true, "a 3D cockpit texture, not a window on the screen"},
    {"views", false, "the host's views"},
    {"default view", false, "the host's view of the outside"},
    {"color", false, "the host's panel lighting colours"},
    {"colour", false, "the host's panel lighting colours"},
};

// Aliases followed from one panel file to the one with windows.
constexpr size_t MAX_ALIASES = 8;

const char* const WINDOW_KEYS = "file, file_1024, size_mm, position, window_pos, window_size, zorder, "
                                "background_color, visible, ident, gaugeNN";

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        const size_t next = text.find(separator, at);
        const size_t length = next == std::string::npos ? std::string::npos : next - at;
        parts.emplace_back(trimmed(std::string_view(text).substr(at, length)));
        if (next == std::string::npos) {
            return parts;
        }
        at = next + 1;
    }
}

std::optional<double> finite_number(const std::string& text)
{
    double value = 0;
    const char* first = text.c_str() + (!text.empty() && text[0] == '+' ? 1 : 0);
    const char* last = text.c_str() + text.size();
    const auto result = std::from_chars(first, last, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != last || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> positive_number(const std::string& text)
{
    const auto value = finite_number(text);
    return value && *value > 0 ? value : std::nullopt;
}

// "window00", "window 00": the number; nothing for anything else.
std::optional<int> numbered(const std::string& lowered, const std::string& word)
{
    if (lowered.compare(0, word.size(), word) != 0) {
        return std::nullopt;
    }
    const std::string_view digits = trimmed(std::string_view(lowered).substr(word.size()));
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
        if (c != ' ' || (!out.empty() && out.back() != ' ')) {
            out += c;
        }
    }
    return std::string(trimmed(out));
}

// X,Y or W,H as two numbers; nothing when it is not.
std::optional<ScreenFraction> fraction_pair(const std::string& value, bool positive)
{
    const std::vector<std::string> fields = split(value, ',');
    if (fields.size() != 2) {
        return std::nullopt;
    }
    const auto x = positive ? positive_number(fields[0]) : finite_number(fields[0]);
    const auto y = positive ? positive_number(fields[1]) : finite_number(fields[1]);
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

// The reader's state between lines.
class Reader {
public:
    Reader(const std::string& path, bool strict) : path_(path), strict_(strict) {}

    // A line passed over: a warning, or read strictly the error.
    void pass_over(int line, const std::string& problem, const std::string& consequence = "passed over")
    {
        if (strict_) {
            throw Error(path_, line, problem, Error::BAD_INPUT);
        }
        warnings_.push_back(PanelWarning{path_, line, problem + ": " + consequence});
    }
    // The same, once per file for each `what` (a key or section name).
    void pass_over_once(const std::string& what, int line, const std::string& problem)
    {
        if (strict_ || warned_.insert(what).second) {
            pass_over(line, problem);
        }
    }
    [[noreturn]] void fail(int line, const std::string& message) { throw Error(path_, line, message, Error::BAD_INPUT); }

    std::vector<PanelWarning> take_warnings() { return std::move(warnings_); }

private:
    const std::string& path_;
    bool strict_;
    std::vector<PanelWarning> warnings_;
    std::set<std::string> warned_;
};

// Reads a gaugeNN line into `entry`; false (with the warning) when it cannot.
bool read_gauge(Reader& reader, int line, const std::string& value, PanelGaugeEntry& entry)
{
    std::vector<std::string> fields = split(value, ',');
    // Empty fields at the end ("x, y, ," as some editors leave them) are not there.
    while (fields.size() > 3 && trimmed(fields.back()).empty()) {
        fields.pop_back();
    }
    if (fields.size() < 3 || int(fields.size()) > MAX_GAUGE_FIELDS) {
        reader.pass_over(line, "expected Module!Gauge, x, y[, width[, height]]");
        return false;
    }
    const size_t bang = fields[0].find('!');
    if (bang == std::string::npos || fields[0].find('!', bang + 1) != std::string::npos) {
        reader.pass_over(line, "'" + excerpt(fields[0]) + "' is not Module!Gauge");
        return false;
    }
    entry.module = trimmed(std::string_view(fields[0]).substr(0, bang));
    entry.gauge = trimmed(std::string_view(fields[0]).substr(bang + 1));
    if (entry.module.empty() || entry.gauge.empty()) {
        reader.pass_over(line, "'" + fields[0] + "' is not Module!Gauge");
        return false;
    }
    const char* const names[] = {"", "x", "y", "width", "height"};
    int numbers[5] = {};
    for (size_t i = 1; i < std::min<size_t>(fields.size(), 5); ++i) {
        const auto n = whole_number(fields[i]);
        // A gauge may hang off the window's left or top edge as off its others.
        const int least = i >= 3 ? 1 : -MAX_PANEL_SIDE;
        if (!n || *n < least || *n > MAX_PANEL_SIDE) {
            reader.pass_over(line, std::string("bad ") + names[i] + " '" + excerpt(fields[i]) + "' (a whole number of pixels, " +
                                       std::to_string(least) + " to " + std::to_string(MAX_PANEL_SIDE) + ")");
            return false;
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
    if (fields.size() > 5) {
        reader.pass_over(line, "expected Module!Gauge, x, y[, width[, height]], not the gauge's parameter '" +
                                   excerpt(fields[5]) + "'",
                         "the parameter is passed over");
    }
    return true;
}

// Reads one key of a [WindowNN] section into the window.
void read_window_key(Reader& reader, int line, const std::string& key, const std::string& value, PanelWindow& window)
{
    if (const auto number = numbered(key, "gauge")) {
        PanelGaugeEntry entry;
        entry.line = line;
        entry.number = *number;
        if (read_gauge(reader, line, value, entry)) {
            window.gauges.push_back(entry);
        }
    } else if (key == "file") {
        window.file = value;
        window.file_line = line;
    } else if (key == "file_1024") {
        window.file_1024 = value;
        window.file_1024_line = line;
    } else if (key == "size_mm") {
        const std::vector<std::string> fields = split(value, ',');
        if (fields.size() > 2) {
            reader.pass_over(line, "expected size_mm=WIDTH[,HEIGHT]");
            return;
        }
        const auto width = positive_number(fields[0]);
        const auto height = fields.size() > 1 ? positive_number(fields[1]) : std::nullopt;
        const auto sane = [](const std::optional<double>& mm) { return mm && *mm >= MIN_SIZE_MM && *mm <= MAX_SIZE_MM; };
        if (!sane(width) || (fields.size() > 1 && !sane(height))) {
            reader.pass_over(line, "bad size_mm '" + excerpt(value) + "' (millimetres, " + json::number(MIN_SIZE_MM) +
                                       " to " + json::number(MAX_SIZE_MM) + ")");
            return;
        }
        window.size_mm_width = width;
        window.size_mm_height = height;
    } else if (key == "position") {
        const auto n = whole_number(value);
        if (!n || *n < 0 || *n > MAX_WINDOW_POSITION) {
            reader.pass_over(line, "bad position '" + excerpt(value) + "' (0 to 8)");
            return;
        }
        window.position = *n;
    } else if (key == "window_pos" || key == "window_size") {
        const bool size = key == "window_size";
        const auto pair = fraction_pair(value, size);
        if (!pair) {
            reader.pass_over(line, "bad " + key + " '" + excerpt(value) + "' (" + (size ? "W,H" : "X,Y") +
                                       ": fractions of the screen" + (size ? " above 0)" : ")"));
            return;
        }
        (size ? window.window_size : window.window_pos) = *pair;
    } else if (key == "zorder") {
        const auto n = whole_number(value);
        if (!n) {
            reader.pass_over(line, "bad zorder '" + excerpt(value) + "' (a whole number)");
            return;
        }
        window.zorder = *n;
    } else if (key == "background_color") {
        const auto rgb = colour(value);
        if (!rgb) {
            reader.pass_over(line, "bad background_color '" + excerpt(value) + "' (R,G,B, each 0 to 255)");
            return;
        }
        window.background_color = *rgb;
    } else if (key == "visible") {
        const std::string v = lower_case(value);
        if (v == "1" || v == "true" || v == "yes") {
            window.visible = true;
        } else if (v == "0" || v == "false" || v == "no") {
            window.visible = false;
        } else {
            reader.pass_over(line, "bad visible '" + excerpt(value) + "' (1 or 0)");
        }
    } else if (key == "ident") {
        window.ident = value;
    } else {
        for (const UnusedKey& unused : UNUSED_WINDOW_KEYS) {
            if (key == unused.key) {
                reader.pass_over_once(key, line, "'" + key + "' (" + unused.what + ") changes nothing drawn here");
                return;
            }
        }
        reader.pass_over_once(key, line, "unknown key '" + excerpt(key) + "' (" + WINDOW_KEYS + ")");
    }
}

} // namespace

std::string PanelWarning::text() const { return file + ":" + std::to_string(line) + ": warning: " + message; }

namespace {

// A panel file that stands for another aircraft's panel (`[fltsim]` with
// `alias=FOLDER\panel`): where it leads, as written, and its line.
struct PanelAlias {
    std::string folder;
    int line = 0;
};

// The reader; a file with no window but an alias gives no window and the alias.
PanelConfig parse_config(const std::string& raw_bytes, const std::string& path, const PanelReading& reading,
                         PanelAlias& alias)
{
    PanelConfig config;
    config.path = path;
    Reader reader(path, reading.strict);

    enum class Section { none, titles, window, fltsim, other };
    Section section = Section::none;
    std::map<int, PanelWindow> windows;
    std::map<int, std::pair<int, std::string>> titles; // window -> line, title
    PanelWindow* window = nullptr;
    std::set<std::string> keys; // of the current section, lower case

    const std::string bytes = utf8_text(raw_bytes);
    TextLines lines(bytes);
    std::string line;
    while (lines.next(line)) {
        const int line_number = lines.number();
        if (lines.too_long()) {
            reader.pass_over(line_number, "a line longer than " + std::to_string(MAX_LINE_BYTES) + " bytes");
            continue;
        }
        if (line_number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            line.erase(0, 3); // a byte order mark
        }
        if (const auto u = control_character(line)) {
            reader.pass_over(line_number, "unreadable bytes (control character " + std::to_string(*u) + ")");
            continue;
        }
        const size_t comment = line.find("//");
        if (comment != std::string::npos) {
            line.resize(comment);
        }
        line = std::string(trimmed(line));
        if (line.empty() || line[0] == ';') {
            continue;
        }

        if (line[0] == '[') {
            keys.clear();
            window = nullptr;
            section = Section::other;
            if (line.back() != ']') {
                reader.pass_over(line_number, "a section header ends with ']'", "the section is passed over");
                continue;
            }
            const std::string name = lower_case(squeezed(line.substr(1, line.size() - 2)));
            if (name == "window titles") {
                section = Section::titles;
                continue;
            }
            if (name == "fltsim") {
                section = Section::fltsim;
                continue;
            }
            if (const auto number = numbered(name, "window")) {
                if (windows.count(*number) != 0) {
                    reader.pass_over(line_number,
                                     "[Window" + std::to_string(*number) + "] is there twice (first at line " +
                                         std::to_string(windows[*number].line) + ")",
                                     "the second is passed over");
                    continue;
                }
                section = Section::window;
                window = &windows[*number];
                window->line = line_number;
                window->number = *number;
                continue;
            }
            std::string problem = "unknown section " + excerpt(line) + " (a panel has [Window Titles] and [WindowNN])";
            for (const OtherSection& other : OTHER_SECTIONS) {
                if (other.numbered ? numbered(name, other.prefix).has_value() : name == other.prefix) {
                    problem = excerpt(line) + " is " + other.what;
                }
            }
            reader.pass_over(line_number, problem, "the section is passed over");
            continue;
        }

        if (section == Section::other) {
            continue; // a line of a section passed over
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            reader.pass_over(line_number, "expected KEY=VALUE or a [section], not '" + excerpt(line) + "'");
            continue;
        }
        const std::string key = lower_case(squeezed(line.substr(0, equals)));
        const std::string value(trimmed(std::string_view(line).substr(equals + 1)));
        if (section == Section::none) {
            reader.pass_over(line_number, "'" + excerpt(key) + "' comes before any section");
            continue;
        }
        if (!keys.insert(key).second) {
            reader.pass_over(line_number, "'" + excerpt(key) + "' is given twice in this section", "the first is kept");
            continue;
        }
        if (value.empty()) {
            reader.pass_over(line_number, "'" + excerpt(key) + "' has no value");
            continue;
        }

        if (section == Section::fltsim) {
            if (key != "alias") {
                reader.pass_over(line_number, "unknown key '" + excerpt(key) + "' in [fltsim] (alias=FOLDER\\panel)");
                continue;
            }
            alias = {value, line_number};
            continue;
        }
        if (section == Section::titles) {
            const auto number = numbered(key, "window");
            if (!number) {
                reader.pass_over(line_number, "unknown key '" + excerpt(key) + "' in [Window Titles] (WindowNN=title)");
                continue;
            }
            titles[*number] = {line_number, value};
            continue;
        }
        read_window_key(reader, line_number, key, value, *window);
    }

    if (!windows.empty() && !alias.folder.empty()) {
        reader.pass_over(alias.line, "alias= in a file with windows of its own", "its windows are read");
    }
    if (windows.empty()) {
        if (!alias.folder.empty()) {
            config.warnings = reader.take_warnings();
            return config;
        }
        reader.fail(0, "no [WindowNN] section");
    }
    for (const auto& [number, title] : titles) {
        auto found = windows.find(number);
        if (found == windows.end()) {
            reader.pass_over(title.first, "a title for Window" + std::to_string(number) + ", which has no section");
            continue;
        }
        found->second.title = title.second;
    }
    for (auto& [number, w] : windows) {
        if (!w.drawable()) {
            reader.pass_over(w.line, "the window needs file= (its background bitmap) or size_mm=", "it cannot be drawn");
        }
        std::map<int, int> seen; // gauge number -> line
        std::vector<PanelGaugeEntry> kept;
        for (const PanelGaugeEntry& entry : w.gauges) {
            auto [where, fresh] = seen.emplace(entry.number, entry.line);
            if (!fresh) {
                reader.pass_over(entry.line,
                                 "gauge" + std::to_string(entry.number) + " is there twice in this window (first at line " +
                                     std::to_string(where->second) + ")",
                                 "the second is passed over");
                continue;
            }
            kept.push_back(entry);
        }
        std::stable_sort(kept.begin(), kept.end(),
                         [](const PanelGaugeEntry& a, const PanelGaugeEntry& b) { return a.number < b.number; });
        w.gauges = std::move(kept);
        config.windows.push_back(std::move(w));
    }
    config.warnings = reader.take_warnings();
    std::stable_sort(config.warnings.begin(), config.warnings.end(),
                     [](const PanelWarning& a, const PanelWarning& b) { return a.line < b.line; });
    return config;
}

// The panel.cfg an alias leads to: FOLDER (or FOLDER\panel.cfg) under the
// simulator's Aircraft folder, two folders above the panel folder of the
// file that says it, found as Windows finds it; "" where it is not there.
std::string alias_target(const std::string& path, const PanelAlias& alias, std::string& expected)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path aircraft = fs::absolute(fs::path(path), error).parent_path().parent_path().parent_path();
    std::string name = alias.folder;
    if (name.size() <= 4 || lower_case(name.substr(name.size() - 4)) != ".cfg") {
        name += "\\panel.cfg";
    }
    expected = (aircraft / fs::path(name)).string();
    std::replace(expected.begin(), expected.end(), '\\', '/');
    return find_in_any_case(aircraft.string(), name).value_or("");
}

} // namespace

PanelConfig parse_panel_config(const std::string& bytes, const std::string& path, const PanelReading& reading)
{
    PanelAlias alias;
    PanelConfig config = parse_config(bytes, path, reading, alias);
    if (config.windows.empty()) {
        throw Error(path, 0,
                    "no [WindowNN] section (the panel is another's, alias=" + alias.folder +
                        ": read from its file, it is followed)",
                    Error::BAD_INPUT);
    }
    return config;
}

PanelConfig read_panel_config(const std::string& path, const PanelReading& reading)
{
    std::string at = path;
    std::vector<std::string> followed; // the files that were aliases, in order
    for (;;) {
        // A folder, a device or a file beyond 1 MiB is refused as such (status 2).
        const std::optional<std::string> bytes = read_file_if_there(at, FileKind::panel);
        if (!bytes) {
            throw Error(at, "cannot read the panel configuration",
                        followed.empty() ? Error::BAD_INPUT : Error::FAILED);
        }
        PanelAlias alias;
        PanelConfig config = parse_config(*bytes, at, reading, alias);
        if (!config.windows.empty()) {
            return config; // its windows, whatever an alias beside them says
        }
        // An aircraft whose panel is another's: that one is read, as the host reads it.
        const auto refuse = [&](const std::string& why) {
            return Error(at, alias.line, "the panel is another's (alias=" + alias.folder + ")" + why, Error::FAILED);
        };
        std::string expected;
        const std::string target = alias_target(at, alias, expected);
        if (target.empty()) {
            throw refuse(", but " + expected + " is not there");
        }
        followed.push_back(at);
        std::error_code error;
        for (const std::string& earlier : followed) {
            if (std::filesystem::equivalent(earlier, target, error)) {
                throw refuse(", which leads back to " + earlier);
            }
        }
        if (followed.size() > MAX_ALIASES) {
            throw refuse(": more than " + std::to_string(MAX_ALIASES) + " aliases in a row");
        }
        at = target;
    }
}

std::optional<int> window_number(const std::string& id)
{
    if (id.empty() || id.size() > 9 || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return whole_number(id);
}

std::string window_key(const std::string& name) { return lower_case(squeezed(name)); }

} // namespace velko
