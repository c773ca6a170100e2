// A flight log's summary, from what the reader met, the mapping and the
// replay's bindings.
#include "replay/log_summary.h"

#include <algorithm>
#include <cmath>

#include "common/text.h"
#include "replay/csv_lines.h"

namespace velko::replay {

namespace {

// The kind of recorder, told by what its log is made of (not by its name):
// an avionics log with a line of long names is an experimental display's;
// a log timed by its title lines or with `NAME;UNIT` cells or clock times
// an engine monitor's; descriptor rows or a split clock an EFIS export's.
std::string recorder_kind(const FlightLog& log)
{
    // The first test that matches names the kind, so their order matters: a log timed by its title
    // lines that also has descriptor rows is an engine monitor's, and clock times alone count only
    // after the descriptor rows and the split clock have been ruled out.
    const LogLayout& l = log.layout();
    if (log.format() == LogFormat::avionics) {
        return l.long_names_line > 0 ? "experimental-aircraft display log" : "glass-cockpit avionics log";
    }
    if (l.timed_by_titles || l.unit_cells == "NAME;UNIT") {
        return "engine monitor recording";
    }
    if (l.descriptor_rows > 0 || l.split_clock) {
        return "EFIS datalog export";
    }
    if (l.clock_times) {
        return "engine monitor export";
    }
    // Reached only by a plain log with none of the layout signs above; a single column named like
    // a known avionics column is enough.
    for (const LogColumn& column : log.columns()) {
        for (const KnownColumn& known : known_columns()) {
            if (known.avionics && same_name(known.name, column.name)) {
                return "plain CSV with the avionics' column names";
            }
        }
    }
    return "plain CSV";
}

// Only 1 takes the singular, so a count of 0 reads as the plural.
std::string plural(std::size_t n, const std::string& one, const std::string& many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What the reader matched, in words.
std::vector<std::string> matched(const FlightLog& log)
{
    const LogLayout& l = log.layout();
    std::vector<std::string> out;
    for (const auto& [key, value] : log.airframe_info()) {
        if (key == "airframe_name") {
            out.push_back("an `#airframe_info` line (airframe " + value + ")");
        }
    }
    // The passed lines include the descriptor rows, which get their own words below, so they are
    // taken off here: 5 passed lines with 2 descriptor rows read as "3 title lines before the
    // header".
    if (const int titles = l.passed_lines - l.descriptor_rows; titles > 0) {
        out.push_back(plural(std::size_t(titles), "title line", "title lines") + " before the header");
    }
    if (l.descriptor_rows > 0) {
        out.push_back(plural(std::size_t(l.descriptor_rows), "descriptor row", "descriptor rows") +
                      " before the header");
    }
    if (l.long_names_line > 0) {
        out.push_back("long names with their units (line " + std::to_string(l.long_names_line) + ")");
    }
    if (l.units_line > 0) {
        out.push_back("a line of units (line " + std::to_string(l.units_line) + ")");
    }
    if (!l.unit_cells.empty()) {
        out.push_back("units in the header's cells (" + l.unit_cells + ")");
    }
    if (l.separator == ';') {
        out.push_back("cells parted by `;`, decimal commas");
    } else if (l.separator == '\t') {
        out.push_back("cells parted by tabs, decimal commas");
    }
    if (l.split_clock) {
        out.push_back("the time split into hour, minute and second columns");
    }
    if (l.clock_times) {
        out.push_back("clock times in the time column");
    }
    // The stated interval is told once: as the rows' clock where the title lines time them,
    // otherwise as a mere fact, and only when it is above 0.
    if (l.timed_by_titles) {
        out.push_back("rows timed from the title lines' start, one every " + format_number(l.stated_interval) + " s");
    } else if (l.stated_interval > 0.0) {
        out.push_back("a logging interval of " + format_number(l.stated_interval) + " s in the title lines");
    }
    if (l.shared_stamp_rows > 0) {
        out.push_back(plural(l.shared_stamp_rows, "row", "rows") + " sharing a clock second's stamp, spread over it");
    }
    return out;
}

} // namespace

std::string spoken_name(const Variable& variable)
{
    // A copy, so that swapping the underscores leaves the variable table's own name alone.
    std::string name(variable.name);
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

LogSummary summarize(const FlightLog& log, const LogMapping& mapping, const Replay& replay)
{
    const LogLayout& layout = log.layout();
    LogSummary s;
    s.file = log.file();
    s.format = log.format();
    s.kind = recorder_kind(log);
    s.matched = matched(log);
    s.start = log.clock_text(0.0);
    s.end = log.clock_text(log.duration());
    s.seconds = log.duration();
    s.rows = log.rows();
    // Counts the steps between rows, not the rows: 11 rows over 3 s are 10 / 3, which is rounded
    // to 3.33. A single row or a log without length keeps the rate at 0 and avoids a division by
    // zero.
    if (s.rows > 1 && s.seconds > 0.0) {
        s.rows_per_second = std::round(double(s.rows - 1) / s.seconds * 100.0) / 100.0;
    }
    s.descriptor_rows = layout.descriptor_rows;
    s.title_lines = layout.passed_lines - layout.descriptor_rows;
    s.first_passed_line = layout.first_passed_line;
    s.header_line = log.header_line();
    s.label_cells = layout.label_cells;
    s.empty_header_cells = layout.empty_header_cells;

    // Gathers the header names of every bound column while the variables are gone through; the
    // unused columns can be told only once that loop is done.
    std::vector<std::string> used;
    for (const Variable& variable : variables()) {
        VariableSummary v;
        // Bindings, absent readings and initial settings are matched by the address of the table's
        // entry. The loop must therefore go by reference, since a copied variable would match none
        // of them.
        v.variable = &variable;
        const auto bound = std::find_if(replay.bindings().begin(), replay.bindings().end(),
                                        [&](const Binding& b) { return b.variable == &variable; });
        const MappingEntry* entry = mapping.find(variable);
        const auto absent = std::find(replay.absent().begin(), replay.absent().end(), &variable);
        // A variable that is neither bound nor absent keeps the default not_logged, which an
        // initial setting may still change below.
        if (bound != replay.bindings().end()) {
            v.kind = bound->from == Binding::From::clock  ? VariableSummary::Kind::clock
                     : bound->from == Binding::From::rows ? VariableSummary::Kind::rows
                                                          : VariableSummary::Kind::columns;
            v.columns = bound->columns;
            v.units = bound->units;
            v.capacity_assumed = bound->capacity_assumed;
            used.insert(used.end(), v.columns.begin(), v.columns.end());
            // A variable fed by the clock or by the rows may have a mapping entry too, but that
            // entry did not drive it, so its source and levels are left out.
            if (entry != nullptr && v.kind == VariableSummary::Kind::columns) {
                v.source = entry->source;
                v.above = entry->above;
                v.below = entry->below;
                // A capacity means something only for a tank logged as a volume; one column read
                // in a volume unit is enough. Columns without a unit are written as "", hence the
                // null check on what find_unit gives.
                const bool volume = std::any_of(v.units.begin(), v.units.end(), [](const std::string& u) {
                    const Unit* unit = find_unit(u);
                    return unit != nullptr && unit->quantity == Quantity::volume;
                });
                if (volume && entry->capacity > 0.0) {
                    v.capacity = entry->capacity;
                    // A capacity without a unit of its own is told in the first column's unit.
                    // That list cannot be empty here, because the test above found a volume in it.
                    v.capacity_unit =
                        entry->capacity_unit != nullptr ? std::string(entry->capacity_unit->name) : v.units.front();
                }
            }
        } else if (absent != replay.absent().end()) {
            v.kind = VariableSummary::Kind::no_data;
            s.no_data.push_back(spoken_name(variable));
        }
        // A variable driven by the log can have a starting value as well: its text is recorded,
        // but its kind stays, and only not_logged turns into initial.
        for (const HostValue& initial : replay.initial()) {
            if (initial.variable == &variable) {
                const std::string setting = format_setting(variable, initial.value);
                // Keeps what follows the first space of the setting's text. Without a space, npos
                // + 1 wraps to 0 and the whole text is kept.
                v.initial = setting.substr(setting.find(' ') + 1);
                if (v.kind == VariableSummary::Kind::not_logged) {
                    v.kind = VariableSummary::Kind::initial;
                }
            }
        }
        s.variables.push_back(std::move(v));
    }

    const std::vector<int>& times = log.time_columns();
    for (std::size_t k = 0; k < log.columns().size(); ++k) {
        const std::string& name = log.columns()[k].name;
        // Time columns are known by index, used ones by name, so a second column with the name of
        // a used one is not listed either. The exact comparison works because bindings carry the
        // header's own spelling, not the mapping's. Blank names are left out.
        const bool time = std::find(times.begin(), times.end(), static_cast<int>(k)) != times.end();
        if (!time && !trimmed(name, WHITE_SPACE).empty() && std::find(used.begin(), used.end(), name) == used.end()) {
            s.unused_columns.push_back(name);
        }
    }
    s.assumptions = replay.assumptions();
    s.warnings = replay.warnings();
    return s;
}

} // namespace velko::replay
