// panelhost replay --check, and the summary heading a replay.
#include "cli/replay_check.h"

#include <algorithm>

#include <cstdio>

#include "common/json.h"
#include "common/text.h"
#include "common/warnings.h"
#include "live/json_text.h"
#include "replay/log_summary.h"
#include "replay/variables.h"
#include "script/flight_replay.h"

namespace velko {

namespace {

using replay::VariableSummary;
using Kind = VariableSummary::Kind;

// The most column names a summary line lists before "and N more".
constexpr std::size_t LISTED_COLUMNS = 8;

// With no default label, a compiler that warns about unhandled enumerators points here when a Kind
// is added. Until it gets a case, a new kind falls through to the last return, the one not_logged
// uses.
const char* from_text(Kind kind)
{
    switch (kind) {
    case Kind::columns:
        return "columns";
    case Kind::clock:
        return "the log's clock";
    case Kind::rows:
        return "rows";
    case Kind::initial:
        return "initial";
    case Kind::no_data:
        return "no data";
    case Kind::not_logged:
        break;
    }
    return "not in the log";
}

JsonArray strings(const std::vector<std::string>& texts)
{
    JsonArray out;
    for (const std::string& text : texts) {
        out.raw(json::string(text));
    }
    return out;
}

// Every variable gets "name" and "from"; the other keys depend on its kind and on what is set, so
// a consumer of the JSON has to treat them as optional.
JsonObject variable_json(const VariableSummary& v)
{
    JsonObject out;
    out.string("name", v.variable->name).string("from", from_text(v.kind));
    if (v.kind == Kind::columns) {
        JsonArray columns;
        for (std::size_t k = 0; k < v.columns.size(); ++k) {
            JsonObject column;
            column.string("column", v.columns[k]);
            // Units pair with columns by position. The list may be shorter than the columns or
            // hold empty texts, and in both cases the column goes out without a "unit" key.
            if (k < v.units.size() && !v.units[k].empty()) {
                column.string("unit", v.units[k]);
            }
            columns.object(column);
        }
        out.array("columns", columns);
        if (v.source == replay::Source::max || v.source == replay::Source::sum) {
            out.string("combined", v.source == replay::Source::max ? "the largest" : "the sum");
        }
        // Zero stands for no capacity here and in read_text, so "capacity" appears only for a
        // positive value.
        if (v.capacity > 0.0) {
            out.object("capacity", JsonObject()
                                       .number("full", v.capacity)
                                       .string("unit", v.capacity_unit)
                                       .boolean("assumed", v.capacity_assumed));
        }
        // This tests whether a threshold is present, not its value, so a threshold of 0 is still
        // written.
        if (v.above) {
            out.number("on_above", *v.above);
        }
        if (v.below) {
            out.number("on_below", *v.below);
        }
    }
    // A variable that is on because the log has rows rests on no column, so this kind is always
    // marked as assumed.
    if (v.kind == Kind::rows) {
        out.boolean("assumed", true);
    }
    // Outside the kind tests on purpose of the data: any kind can carry an initial text.
    if (!v.initial.empty()) {
        out.string("initial", v.initial);
    }
    return out;
}

// "`A`, `B` and 3 more"
std::string listed(const std::vector<std::string>& names, std::size_t most)
{
    std::string out;
    for (std::size_t k = 0; k < names.size() && k < most; ++k) {
        out += (k == 0 ? "" : ", ") + quoted_word(names[k], "`");
    }
    // With 10 names and most at 8, eight are quoted and " and 2 more" follows. A caller that
    // passes the list's own size, as read_text does, gets every name.
    if (names.size() > most) {
        out += " and " + std::to_string(names.size() - most) + " more";
    }
    return out;
}

std::string count_of(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "airspeed `IAS` kt", "cylinder head temperature the largest of `E1 CHT1`, `E1 CHT2` degF"
std::string read_text(const VariableSummary& v)
{
    std::string text = replay::spoken_name(*v.variable);
    // These two kinds return early, because the rest of the text is built from columns. The caller
    // passes only columns, clock and rows.
    if (v.kind == Kind::clock) {
        return text + " from the log's clock";
    }
    if (v.kind == Kind::rows) {
        return text + " on while the log has rows";
    }
    if (v.source == replay::Source::max || v.source == replay::Source::sum) {
        text += v.source == replay::Source::max ? " the largest of" : " the sum of";
    }
    text += " " + listed(v.columns, v.columns.size());
    // Only the first column's unit is given, once for the whole list; variable_json writes a unit
    // for each column.
    if (!v.units.empty() && !v.units.front().empty()) {
        text += " " + v.units.front();
    }
    if (v.capacity > 0.0) {
        text += " (" + replay::format_number(v.capacity) + " " + v.capacity_unit + " full" +
                (v.capacity_assumed ? ", assumed)" : ")");
    }
    return text;
}

} // namespace

// Variables of every kind are listed here, including those without data or not in the log, while
// the plain lines leave them out of "reads". Nothing at this level is conditional: zero counts and
// empty lists are passed on too, and the unused columns are not cut short.
std::string replay_check_json(const replay::LogSummary& s)
{
    JsonArray variables;
    for (const VariableSummary& v : s.variables) {
        variables.object(variable_json(v));
    }
    JsonObject passed;
    passed.whole("title_lines", s.title_lines)
        .whole("descriptor_rows", s.descriptor_rows)
        .whole("first_line", s.first_passed_line)
        .whole("header_line", s.header_line)
        .whole("label_or_duration_cells", s.label_cells)
        .whole("empty_header_cells", s.empty_header_cells)
        .array("columns", strings(s.unused_columns));
    return JsonObject()
        .string("log", s.file)
        .string("format", replay::format_name(s.format))
        .string("recorder", s.kind)
        .array("matched", strings(s.matched))
        .object("time", JsonObject().string("start", s.start).string("end", s.end).number("seconds", s.seconds))
        .whole("rows", s.rows)
        .number("rows_per_second", s.rows_per_second)
        .array("variables", variables)
        .object("passed_over", passed)
        .array("no_data", strings(s.no_data))
        .array("assumptions", strings(s.assumptions))
        .array("warnings", strings(s.warnings))
        .text();
}

// Repeats are found by text alone: what follows the first ": warning: " must equal an assumption
// exactly or begin with "no data: ". Rewording either side makes the message appear twice on
// stderr.
std::vector<std::string> warnings_beyond_summary(const replay::LogSummary& s, const std::vector<std::string>& warnings)
{
    constexpr std::string_view WARNING = ": warning: ";
    std::vector<std::string> beyond;
    for (const std::string& warning : warnings) {
        const std::size_t at = warning.find(WARNING);
        // For "x.csv: warning: no data: oil" the marker is found at 5 and the message is "no data:
        // oil". A warning without the marker gives an empty message, which has no "no data: "
        // prefix.
        const std::string message = at == std::string::npos ? std::string() : warning.substr(at + WARNING.size());
        // The list must be non-empty because replay_summary_lines writes its no-data line only
        // then. Searching back from position 0 matches the prefix at the start of the message
        // only.
        const bool no_data = !s.no_data.empty() && message.rfind("no data: ", 0) == 0;
        const bool assumed = std::find(s.assumptions.begin(), s.assumptions.end(), message) != s.assumptions.end();
        if (!no_data && !assumed) {
            beyond.push_back(warning);
        }
    }
    return beyond;
}

// The first two lines are always present; the no-data, assumption and passed-over lines come only
// when there is something to tell. replay_command prints them all to stderr before it draws.
std::vector<std::string> replay_summary_lines(const replay::LogSummary& s)
{
    const std::string head = s.file + ": ";
    std::vector<std::string> lines;
    // The parenthesis opened here is closed where the line is pushed. Two matches A and B give "(F
    // format: A; B)" for a format named F.
    std::string kind = s.kind + " (" + std::string(replay::format_name(s.format)) + " format";
    for (std::size_t k = 0; k < s.matched.size(); ++k) {
        kind += (k == 0 ? ": " : "; ") + s.matched[k];
    }
    lines.push_back(head + kind + "), " + count_of(s.rows, "row", "rows") + " from " + s.start + " to " + s.end + " (" +
                    replay::format_number(s.seconds) + " s, " + replay::format_number(s.rows_per_second) +
                    " rows a second)");
    std::string read;
    for (const VariableSummary& v : s.variables) {
        // The remaining kinds read nothing from the log, and read_text would treat them as
        // columns.
        if (v.kind == Kind::columns || v.kind == Kind::clock || v.kind == Kind::rows) {
            read += (read.empty() ? "" : ", ") + read_text(v);
        }
    }
    lines.push_back(head + "reads " + (read.empty() ? "nothing" : read));
    if (!s.no_data.empty()) {
        lines.push_back(no_data_summary(s.file, s.no_data));
    }
    for (const std::string& assumption : s.assumptions) {
        lines.push_back(head + "assumed: " + assumption);
    }
    // The parts are gathered first, so commas fall only between them and the line is dropped when
    // there are none.
    std::vector<std::string> passed;
    if (s.title_lines > 0) {
        // The test above keeps a zero or negative count from reaching the conversion to an
        // unsigned type.
        passed.push_back(count_of(std::size_t(s.title_lines), "title line", "title lines"));
    }
    if (s.descriptor_rows > 0) {
        passed.push_back(count_of(std::size_t(s.descriptor_rows), "descriptor row", "descriptor rows"));
    }
    if (s.label_cells > 0) {
        passed.push_back(count_of(s.label_cells, "label or duration cell", "label or duration cells"));
    }
    if (s.empty_header_cells > 0) {
        passed.push_back(count_of(s.empty_header_cells, "empty header cell", "empty header cells"));
    }
    if (!s.unused_columns.empty()) {
        // The count covers all unused columns though the list stops at LISTED_COLUMNS: 11 of them
        // read "11 columns", then eight names "and 3 more".
        passed.push_back(count_of(s.unused_columns.size(), "column", "columns") + " that drive nothing (" +
                         listed(s.unused_columns, LISTED_COLUMNS) + ")");
    }
    if (!passed.empty()) {
        std::string text;
        for (const std::string& p : passed) {
            text += (text.empty() ? "" : ", ") + p;
        }
        lines.push_back(head + "passed over: " + text);
    }
    return lines;
}

// Only the log and the mapping are used. replay_command comes here before it looks at the range,
// the panel or the output, so those options are not checked.
int replay_check(const ReplayOptions& o)
{
    const FlightReplay flight(o.log, o.mapping);
    // The text goes through "%s" because file and column names may contain percent signs. It is
    // complete before printing starts, so an error thrown earlier leaves stdout empty.
    std::printf("%s\n", replay_check_json(flight.summary()).c_str());
    return 0;
}

} // namespace velko
