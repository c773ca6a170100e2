// Panel configurations: the text of a panel file read into its sections
// and their KEY=VALUE lines, the windows checked as a whole.
//
// The configuration is read the way users write it and the way the host
// reads it: section names and keys in any case, spaces around '=', ',' and
// '!', comments after "//" or at a ';' that starts a line, a file in UTF-8,
// in UTF-16 with its byte order mark, or in the Windows code page such files
// were written in. What it does not understand is passed over with a
// warning naming the line; read strictly, the first such line stops it.
// A window's keys are read in window_keys.cpp, the forms of values in
// panel_values.cpp; panel_alias.cpp follows an alias to the file it names.
#include "common/panel_config.h"

#include <algorithm>
#include <map>
#include <set>

#include "common/encoding.h"
#include "common/error.h"
#include "common/lines.h"
#include "common/panel_reader.h"
#include "common/text.h"

namespace velko {

namespace panel_file {

namespace {

// Sections of the host's panel files that are not 2D windows.
struct OtherSection {
    const char* prefix; // the lower-case name, or its start before a number
    // True when a number must follow the prefix, as numbered() reads it; false when the whole
    // section name has to equal the prefix.
    bool numbered;
    const char* what;
};
// The names are compared with a header already in lower case and with its runs of spaces made one,
// so a new row has to be written that way to match.
const OtherSection OTHER_SECTIONS[] = {
    {"vcockpit", true, "a 3D cockpit texture, not a window on the screen"},
    {"views", false, "the host's views"},
    {"default view", false, "the host's view of the outside"},
    {"color", false, "the host's panel lighting colours"},
    {"colour", false, "the host's panel lighting colours"},
};

} // namespace

// Works in two passes: the lines first fill the windows and titles by number, then titles are
// joined to their windows, gauges are sorted and repeats dropped. It returns without windows only
// when the file has an alias, so a caller has to test for that; alias stays as passed in when no
// alias line is read.
PanelConfig parse_config(const std::string& raw_bytes, const std::string& path, const PanelReading& reading,
                         PanelAlias& alias)
{
    PanelConfig config;
    config.path = path;
    Reader reader(path, reading.strict);

    enum class Section { none, titles, window, fltsim, other };
    Section section = Section::none;
    // Ordered by number, which gives config.windows its order; a map's elements also stay where
    // they are as others are added, so the window pointer below stays good.
    std::map<int, PanelWindow> windows;
    struct Title {
        int line;
        std::string key; // as written: "Window09"
        std::string text;
    };
    // Held until every line is read, as the titles may come before or after the windows they name.
    std::map<int, Title> titles; // by window number
    // Set only while the lines of a window section are read.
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
        // Taken off before the header test below, which looks at the line's first character: a
        // mark left there would hide a '['.
        if (line_number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            line.erase(0, 3); // a byte order mark
        }
        if (const auto u = control_character(line)) {
            reader.pass_over(line_number, "unreadable bytes (control character " + std::to_string(*u) + ")");
            continue;
        }
        // Cut before the trimming, so the spaces between a value and its comment go too, and a
        // line that is all comment becomes empty.
        const size_t comment = line.find("//");
        if (comment != std::string::npos) {
            line.resize(comment);
        }
        line = std::string(trimmed(line));
        if (line.empty() || line[0] == ';') {
            continue;
        }

        // The state is reset before the header is judged, so every way out that refuses it leaves
        // Section::other: the lines under it are then skipped and not added to the section before.
        if (line[0] == '[') {
            keys.clear();
            window = nullptr;
            section = Section::other;
            // A lone "[" is refused here as well, so the line has at least two characters when
            // size() - 2 is taken below.
            if (line.back() != ']') {
                reader.pass_over(line_number, "a section header ends with ']'", "the section is passed over");
                continue;
            }
            const std::string written(trimmed(std::string_view(line).substr(1, line.size() - 2)));
            const std::string name = lower_case(squeezed(written));
            if (name == "window titles") {
                section = Section::titles;
                continue;
            }
            if (name == "fltsim") {
                section = Section::fltsim;
                continue;
            }
            if (const auto number = numbered(name, "window")) {
                // Repeats are found by number, not by spelling: "[window 5]" after "[Window05]" is
                // the same window, and the message then adds how the first one was written.
                if (windows.count(*number) != 0) {
                    const PanelWindow& first = windows[*number];
                    const std::string as = first.section == written ? "" : " as " + quoted_word("[" + first.section + "]", "");
                    reader.pass_over(line_number,
                                     quoted_word("[" + written + "]", "") + " is there twice (first" + as + " at line " +
                                         std::to_string(first.line) + ")",
                                     "the second is passed over");
                    continue;
                }
                section = Section::window;
                // This creates the window, so a section counts as one even when no key follows its
                // header.
                window = &windows[*number];
                window->line = line_number;
                window->number = *number;
                window->section = written;
                continue;
            }
            std::string problem =
                "unknown section " + quoted_word(line, "") + " (a panel has [Window Titles] and [WindowNN])";
            // A match replaces the "unknown section" wording; the section is passed over either
            // way.
            for (const OtherSection& other : OTHER_SECTIONS) {
                if (other.numbered ? numbered(name, other.prefix).has_value() : name == other.prefix) {
                    problem = quoted_word(line, "") + " is " + other.what;
                }
            }
            reader.pass_over(line_number, problem, "the section is passed over");
            continue;
        }

        // Skipped without a word, since the header has already had its warning.
        if (section == Section::other) {
            continue; // a line of a section passed over
        }
        // The line is split at its first '=', so a value may hold others.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            reader.pass_over(line_number, "expected KEY=VALUE or a [section], not " + quoted_word(line));
            continue;
        }
        const std::string written_key(trimmed(std::string_view(line).substr(0, equals)));
        const std::string key = lower_case(squeezed(written_key));
        const std::string value(trimmed(std::string_view(line).substr(equals + 1)));
        if (section == Section::none) {
            reader.pass_over(line_number, quoted_word(key) + " comes before any section");
            continue;
        }
        if (!keys.insert(key).second) {
            reader.pass_over(line_number, quoted_word(key) + " is given twice in this section", "the first is kept");
            continue;
        }
        if (value.empty()) {
            reader.pass_over(line_number, quoted_word(key) + " has no value");
            continue;
        }

        if (section == Section::fltsim) {
            if (key != "alias") {
                reader.pass_over(line_number, "unknown key " + quoted_word(key) + " in [fltsim] (alias=FOLDER\\panel)");
                continue;
            }
            // The line is kept with the folder so that a later refusal to follow the alias can
            // name it.
            alias = {value, line_number};
            continue;
        }
        if (section == Section::titles) {
            const auto number = numbered(key, "window");
            if (!number) {
                reader.pass_over(line_number,
                                 "unknown key " + quoted_word(key) + " in [Window Titles] (WindowNN=title)");
                continue;
            }
            titles[*number] = {line_number, written_key, value};
            continue;
        }
        // Only Section::window is left here, and its header has set the pointer.
        read_window_key(reader, line_number, key, value, *window);
    }

    if (!windows.empty() && !alias.folder.empty()) {
        reader.pass_over(alias.line, "alias= in a file with windows of its own", "its windows are read");
    }
    // With an alias the empty result is no error: read_panel_config goes on to the file it names.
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
            reader.pass_over(title.line, "a title for " + quoted_word(title.key, "") + ", which has no section");
            continue;
        }
        found->second.title = title.text;
    }
    for (auto& [number, w] : windows) {
        if (!w.drawable()) {
            reader.pass_over(w.line, w.label() + " needs file= (its background bitmap) or size_mm=", "it cannot be drawn");
        }
        // Numbers are compared here because keys that differ as text, such as gauge1 and gauge01,
        // both get past the check for repeated keys.
        std::map<int, int> seen; // gauge number -> line
        std::vector<PanelGaugeEntry> kept;
        for (const PanelGaugeEntry& entry : w.gauges) {
            // emplace leaves an entry that is there alone, so for a repeat `where` still holds the
            // first one's line.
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
        // Gauges are drawn in this order, whatever their order in the file: gauge10 written before
        // gauge02 comes after it here.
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

} // namespace panel_file

std::string window_label(int number, const std::string& section, const std::string& ident)
{
    std::string label = "[";
    if (section.empty()) {
        const std::string digits = std::to_string(number);
        // Pads to two digits: 5 gives Window05, 12 and 123 stay as they are. The test comes first
        // because 2 - 3 would wrap round to a huge unsigned count.
        label += "Window" + std::string(digits.size() < 2 ? 2 - digits.size() : 0, '0') + digits;
    } else {
        label += quoted_word(section, "");
    }
    label += "]";
    if (!ident.empty()) {
        label += " (" + quoted_word(ident, "") + ")";
    }
    return label;
}

std::string PanelWarning::text() const { return file + ":" + std::to_string(line) + ": warning: " + message; }

// Has only the bytes it is given and follows no alias, so a file with an alias and no windows is
// an error here, where read_panel_config would read on.
PanelConfig parse_panel_config(const std::string& bytes, const std::string& path, const PanelReading& reading)
{
    panel_file::PanelAlias alias;
    PanelConfig config = panel_file::parse_config(bytes, path, reading, alias);
    if (config.windows.empty()) {
        throw Error(path, 0,
                    "no [WindowNN] section (the panel is another's, alias=" + alias.folder +
                        ": read from its file, it is followed)",
                    Error::BAD_INPUT);
    }
    return config;
}

std::optional<int> window_number(const std::string& id)
{
    // Nine digits at most, as 999999999 still fits a 32-bit int. A sign, a space or a longer
    // number gives nothing, and find_window then tries the text as an ident or a title.
    if (id.empty() || id.size() > 9 || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return whole_number(id);
}

// The same folding as for section names and keys above; find_window applies it to both sides, so
// "Throttle  Quadrant" finds "THROTTLE QUADRANT".
std::string window_key(const std::string& name) { return lower_case(panel_file::squeezed(name)); }

} // namespace velko
