// Panel configurations.
//
// The configuration is read the way users write it: section names and keys
// in any case, spaces around '=', ',' and '!', comments after "//" or at a
// ';' that starts a line. Anything else it cannot understand stops it with
// the file and line.
#include "common/panel_config.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "common/error.h"
#include "common/files.h"
#include "common/json.h"
#include "common/lines.h"

namespace velko {

namespace {

constexpr int MAX_WINDOW_POSITION = 8; // the host's nine window positions, 0 to 8

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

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
    return trimmed(out);
}

} // namespace

PanelConfig parse_panel_config(const std::string& bytes, const std::string& path)
{
    PanelConfig config;
    config.path = path;
    auto fail = [&](int line, const std::string& message) { throw Error(path, line, message, Error::BAD_INPUT); };

    enum class Section { none, titles, window };
    Section section = Section::none;
    std::map<int, PanelWindow> windows;
    std::map<int, std::pair<int, std::string>> titles; // window -> line, title
    PanelWindow* window = nullptr;
    std::set<std::string> keys; // of the current section, lower case

    TextLines lines(bytes);
    std::string line;
    while (lines.next(line)) {
        const int line_number = lines.number();
        if (lines.too_long()) {
            fail(line_number, "a line longer than " + std::to_string(MAX_LINE_BYTES) + " bytes");
        }
        if (line_number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            line.erase(0, 3); // a byte order mark
        }
        if (const auto u = control_character(line)) {
            fail(line_number, "unreadable bytes (control character " + std::to_string(*u) + ")");
        }
        const size_t comment = line.find("//");
        if (comment != std::string::npos) {
            line.resize(comment);
        }
        line = trimmed(line);
        if (line.empty() || line[0] == ';') {
            continue;
        }

        if (line[0] == '[') {
            if (line.back() != ']') {
                fail(line_number, "a section header ends with ']'");
            }
            const std::string name = lower_case(squeezed(line.substr(1, line.size() - 2)));
            keys.clear();
            window = nullptr;
            if (name == "window titles") {
                section = Section::titles;
                continue;
            }
            const auto number = numbered(name, "window");
            if (!number) {
                fail(line_number, "unknown section " + excerpt(line) + " (a panel has [Window Titles] and [WindowNN])");
            }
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
            fail(line_number, "expected KEY=VALUE or a [section], not '" + excerpt(line) + "'");
        }
        const std::string key = lower_case(squeezed(line.substr(0, equals)));
        const std::string value = trimmed(line.substr(equals + 1));
        if (section == Section::none) {
            fail(line_number, "'" + excerpt(key) + "' comes before any section");
        }
        if (!keys.insert(key).second) {
            fail(line_number, "'" + excerpt(key) + "' is given twice in this section");
        }
        if (value.empty()) {
            fail(line_number, "'" + excerpt(key) + "' has no value");
        }

        if (section == Section::titles) {
            const auto number = numbered(key, "window");
            if (!number) {
                fail(line_number, "unknown key '" + excerpt(key) + "' in [Window Titles] (WindowNN=title)");
            }
            titles[*number] = {line_number, value};
            continue;
        }

        if (const auto number = numbered(key, "gauge")) {
            PanelGaugeEntry entry;
            entry.line = line_number;
            entry.number = *number;
            const std::vector<std::string> fields = split(value, ',');
            if (fields.size() < 3 || fields.size() > 5) {
                fail(line_number, "expected Module!Gauge, x, y[, width[, height]]");
            }
            const size_t bang = fields[0].find('!');
            if (bang == std::string::npos || fields[0].find('!', bang + 1) != std::string::npos) {
                fail(line_number, "'" + excerpt(fields[0]) + "' is not Module!Gauge");
            }
            entry.module = trimmed(fields[0].substr(0, bang));
            entry.gauge = trimmed(fields[0].substr(bang + 1));
            if (entry.module.empty() || entry.gauge.empty()) {
                fail(line_number, "'" + excerpt(fields[0]) + "' is not Module!Gauge");
            }
            const char* const names[] = {"", "x", "y", "width", "height"};
            int numbers[5] = {};
            for (size_t i = 1; i < fields.size(); ++i) {
                const auto n = whole_number(fields[i]);
                const int least = i >= 3 ? 1 : 0;
                if (!n || *n < least || *n > MAX_PANEL_SIDE) {
                    fail(line_number, std::string("bad ") + names[i] + " '" + excerpt(fields[i]) + "' (a whole number of pixels, " +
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
            window->file_line = line_number;
        } else if (key == "size_mm") {
            const std::vector<std::string> fields = split(value, ',');
            if (fields.size() > 2) {
                fail(line_number, "expected size_mm=WIDTH[,HEIGHT]");
            }
            window->size_mm_width = positive_number(fields[0]);
            if (fields.size() > 1) {
                window->size_mm_height = positive_number(fields[1]);
            }
            const auto sane = [](const std::optional<double>& mm) {
                return mm && *mm >= MIN_SIZE_MM && *mm <= MAX_SIZE_MM;
            };
            if (!sane(window->size_mm_width) || (fields.size() > 1 && !sane(window->size_mm_height))) {
                fail(line_number, "bad size_mm '" + excerpt(value) + "' (millimetres, " + json::number(MIN_SIZE_MM) +
                                      " to " + json::number(MAX_SIZE_MM) + ")");
            }
        } else if (key == "position") {
            const auto n = whole_number(value);
            if (!n || *n < 0 || *n > MAX_WINDOW_POSITION) {
                fail(line_number, "bad position '" + excerpt(value) + "' (0 to 8)");
            }
            window->position = *n;
        } else if (key == "visible") {
            const std::string v = lower_case(value);
            if (v == "1" || v == "true" || v == "yes") {
                window->visible = true;
            } else if (v == "0" || v == "false" || v == "no") {
                window->visible = false;
            } else {
                fail(line_number, "bad visible '" + excerpt(value) + "' (1 or 0)");
            }
        } else if (key == "ident") {
            window->ident = value;
        } else {
            fail(line_number, "unknown key '" + excerpt(key) + "' (file, size_mm, position, visible, ident, gaugeNN)");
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
        if (w.file.empty() && !w.size_mm_width) {
            fail(w.line, "the window needs file= (its background bitmap) or size_mm=");
        }
        std::map<int, int> seen; // gauge number -> line
        for (const PanelGaugeEntry& entry : w.gauges) {
            auto [where, fresh] = seen.emplace(entry.number, entry.line);
            if (!fresh) {
                fail(entry.line, "gauge" + std::to_string(entry.number) + " is there twice in this window (first at line " +
                                     std::to_string(where->second) + ")");
            }
        }
        std::stable_sort(w.gauges.begin(), w.gauges.end(),
                         [](const PanelGaugeEntry& a, const PanelGaugeEntry& b) { return a.number < b.number; });
        config.windows.push_back(std::move(w));
    }
    return config;
}

PanelConfig read_panel_config(const std::string& path)
{
    // A folder, a device or a file beyond 1 MiB is refused as such (status 2).
    const std::optional<std::string> bytes = read_file_if_there(path, FileKind::panel);
    if (!bytes) {
        throw Error(path, "cannot read the panel configuration", Error::BAD_INPUT);
    }
    return parse_panel_config(*bytes, path);
}

} // namespace velko
