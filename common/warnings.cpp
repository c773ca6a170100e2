// Warnings grouped by kind, and the summary of a panel drawn.
#include "common/warnings.h"

#include <map>

namespace velko {

namespace {

// A mark opens a quote only at the start of the text or after a space or an opening bracket, so
// the apostrophe in "host's" is left alone.
bool opens_quote(const std::string& text, size_t at)
{
    return at == 0 || text[at - 1] == ' ' || text[at - 1] == '(' || text[at - 1] == '[';
}

// The end of the text is tested first, which keeps the read of the next character in range. In
// 'it's' the middle mark is followed by "s", so it does not close the word.
bool closes_quote(const std::string& text, size_t at)
{
    return at + 1 == text.size() || std::string(" :;,.)]").find(text[at + 1]) != std::string::npos;
}

// The text with its remarks in parentheses (nested ones too) left out, with
// the space before each.
std::string without_remarks(const std::string& text)
{
    std::string out;
    int depth = 0;
    for (char c : text) {
        if (c == '(') {
            // Only the outermost bracket takes the space before it: "key (a (b)): passed" becomes
            // "key: passed".
            if (depth++ == 0 && !out.empty() && out.back() == ' ') {
                out.pop_back();
            }
        } else if (c == ')' && depth > 0) {
            // A closing bracket with none open fails this test and is copied below as ordinary
            // text.
            --depth;
        } else if (depth == 0) {
            out += c;
        }
    }
    return depth == 0 ? out : text; // an unbalanced one is left as it is
}

// Every quoted word written as '...'.
std::string without_quoted_words(const std::string& text)
{
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if ((c == '\'' || c == '"' || c == '`') && opens_quote(text, at)) {
            size_t end = at + 1;
            while (end < text.size() && !(text[end] == c && closes_quote(text, end))) {
                ++end;
            }
            // Without a closing mark the opening one is copied as plain text, and the scan goes on
            // at the character after it.
            if (end < text.size()) {
                out += c;
                out += "...";
                out += c;
                // The loop's own increment then steps past the closing mark.
                at = end;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// `from` is an index into the group, not a line number. With 37 warnings and `from` 1, the lines
// of entries 1 to 5 are listed, then "...".
std::string line_list(const std::vector<const PanelWarning*>& group, size_t from)
{
    std::string out;
    for (size_t i = from; i < group.size() && i < from + GROUPED_LINES_SHOWN; ++i) {
        out += (out.empty() ? "" : ", ") + std::to_string(group[i]->line);
    }
    if (group.size() > from + GROUPED_LINES_SHOWN) {
        out += ", ...";
    }
    return out;
}

} // namespace

std::string warning_kind(const PanelWarning& warning)
{
    return warning.kind.empty() ? without_quoted_words(without_remarks(warning.message)) : warning.kind;
}

std::vector<std::string> grouped_warnings(const std::vector<PanelWarning>& warnings, bool verbose)
{
    std::vector<std::string> lines;
    if (verbose) {
        for (const PanelWarning& warning : warnings) {
            lines.push_back(warning.text());
        }
        return lines;
    }
    std::vector<std::vector<const PanelWarning*>> groups; // in the order of their first warning
    // An index stays right while `groups` grows; a pointer to a group would dangle once the vector
    // reallocates.
    std::map<std::string, size_t> by_kind; // file and kind: the group
    for (const PanelWarning& warning : warnings) {
        // The line break keeps file and kind apart, so "a" with "bc" and "ab" with "c" get
        // different keys.
        const std::string key = warning.file + '\n' + warning_kind(warning);
        auto found = by_kind.find(key);
        if (found == by_kind.end()) {
            // The size is taken before the new group is added, so it is that group's index.
            found = by_kind.emplace(key, groups.size()).first;
            groups.emplace_back();
        }
        groups[found->second].push_back(&warning);
    }
    for (const std::vector<const PanelWarning*>& group : groups) {
        std::string line = group.front()->text();
        if (group.size() > 1) {
            line += " (and " + std::to_string(group.size() - 1) + " more like it: line" + (group.size() > 2 ? "s " : " ") +
                    line_list(group, 1) + "; --verbose lists each)";
        }
        lines.push_back(line);
    }
    return lines;
}

namespace {

// The first GROUPED_LINES_SHOWN names, then "and N more".
std::string shown_names(const std::vector<std::string>& names)
{
    std::string out;
    for (size_t i = 0; i < names.size() && i < GROUPED_LINES_SHOWN; ++i) {
        out += (i == 0 ? "" : ", ") + names[i];
    }
    // Seven names give five, then "and 2 more".
    if (names.size() > GROUPED_LINES_SHOWN) {
        out += " and " + std::to_string(names.size() - GROUPED_LINES_SHOWN) + " more";
    }
    return out;
}

} // namespace

std::string no_data_summary(const std::string& file, const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& name : names) {
        out += (out.empty() ? "" : ", ") + name;
    }
    return names.empty() ? "" : file + ": no data for " + out;
}

std::string gauges_summary(const std::string& file, size_t gauges, const std::vector<std::string>& placeholders)
{
    // Tested first, or a panel without gauges would read "all 0 gauges drawn".
    if (gauges == 0) {
        return file + ": no gauges";
    }
    if (placeholders.empty()) {
        return gauges == 1 ? file + ": the one gauge drawn" : file + ": all " + std::to_string(gauges) + " gauges drawn";
    }
    const std::string names = shown_names(placeholders);
    // The subtraction is unsigned, so there must be no more placeholders than gauges; 14 gauges
    // with 3 placeholders give 11.
    const size_t drawn = gauges - placeholders.size();
    return file + ": " + std::to_string(drawn) + " of " + std::to_string(gauges) + (gauges == 1 ? " gauge" : " gauges") +
           " drawn, " + std::to_string(placeholders.size()) +
           (placeholders.size() == 1 ? " placeholder: " : " placeholders: ") + names;
}

} // namespace velko
