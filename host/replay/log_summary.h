// A flight log's summary: what a replay of it reads, from which columns in
// which units, what it passes over, what it takes as given and what it has
// no data for. `panelhost replay --check` prints it as JSON, a replay's
// stderr starts with it in a few lines, the live preview's replay bar names
// the instruments without data from it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "replay/flight_log.h"
#include "replay/log_mapping.h"
#include "replay/replay.h"
#include "replay/variables.h"

namespace velko::replay {

struct VariableSummary {
    const Variable* variable = nullptr;
    enum class Kind {
        columns, // one column, or the sum or the largest of several
        clock, // the log's clock
        rows, // power from rows: on while the log has rows
        initial, // set once at the start, then as it stands
        no_data, // a reading the log never gives: drawn without data
        not_logged, // a switch or lever the log does not give: as it stands
    } kind = Kind::not_logged;
    Source source = Source::none; // columns: column, sum or max
    std::vector<std::string> columns; // as the header names them
    std::vector<std::string> units; // the unit each column is read in ("" for a switch's level)
    // A tank fed from a volume: the volume that reads full; assumed when the
    // log gives none (BUILTIN_TANK_CAPACITY_GAL).
    double capacity = 0.0;
    std::string capacity_unit;
    bool capacity_assumed = false;
    std::optional<double> above, below; // switches: on above (below) this level, in the column's unit
    std::string initial; // initial: the setting's value as settings write it
};

struct LogSummary {
    std::string file;
    LogFormat format = LogFormat::plain;
    // The kind of recorder as a user names it ("engine monitor recording"),
    // told by what the reader met, and those things in words.
    std::string kind;
    std::vector<std::string> matched;
    std::string start, end; // the log's clock at the first and the last row, "hh:mm:ss"
    double seconds = 0.0;
    std::size_t rows = 0;
    double rows_per_second = 0.0; // rows after the first a second of log, to two decimals
    std::vector<VariableSummary> variables; // every variable, in the table's order
    // Passed over: lines before the header (titles, descriptor rows), cells
    // that are a label with a number or a duration, empty header cells,
    // columns that drive nothing.
    int title_lines = 0;
    int descriptor_rows = 0;
    int first_passed_line = 0;
    int header_line = 0;
    std::size_t label_cells = 0;
    std::size_t empty_header_cells = 0;
    std::vector<std::string> unused_columns;
    std::vector<std::string> no_data; // the readings without data, as the warnings name them ("fuel pressure")
    std::vector<std::string> assumptions;
    std::vector<std::string> warnings;
};

// The summary of a replay of the log with that mapping (the one the replay was made with).
LogSummary summarize(const FlightLog& log, const LogMapping& mapping, const Replay& replay);

// A variable's name as messages write it: "fuel_pressure" -> "fuel pressure".
std::string spoken_name(const Variable& variable);

} // namespace velko::replay
