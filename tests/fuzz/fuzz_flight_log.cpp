// libFuzzer target: the flight log reader on any bytes, read as the text of
// a user's log file, then replayed the way `panelhost replay` and a script's
// `replay` fly it, without a host and without drawing: the log's built-in
// mapping bound to its columns (and, when the log has their columns, a
// mapping file's entries of every kind: a unit, a sum, a largest, a tank's
// capacity, switch levels above and below, the clock, one turned off), then
// the values sampled at a spread of times, from before the first row to
// past the last, and 18 times a second as `play` steps them.
//
// The reader reads the bytes or refuses them with a message naming the
// file; a log read has rows in time order from 0, and every value the
// replay gives is a finite number a gauge can show: a switch is on or off,
// an angle within its circle, the clock second 0 to 59, a reading between
// the rows around it; before the first row and past the last the values
// are those of the first and the last.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "replay/flight_log.h"
#include "replay/log_mapping.h"
#include "replay/replay.h"
#include "replay/variables.h"

namespace {

using namespace velko::replay;

const std::string LOG_FILE = "fuzz.csv";
const std::string MAPPING_FILE = "fuzz.toml";

// Entries of each kind, on columns the avionics logs have.
constexpr std::string_view MAPPING = R"(builtin = true
[variables]
oil_pressure = { column = "E1 OilP", unit = "kPa" }
center_tank = { sum = ["FQtyL", "FQtyR"], unit = "l", capacity = 200 }
manifold_pressure = { max = ["E1 MAP", "BaroA"], unit = "Hg" }
fuel_pump = { column = "E1 FFlow", below = 1.5 }
pitot_heat = { column = "OAT", above = 5 }
altitude = { column = "AltMSL", unit = "m" }
clock_second = "time"
fuel_pressure = false
[initial]
flaps = "half"
panel_lights = "on"
)";

// Play's step: the host's 18 updates a second, for this many seconds from
// the start and before the end.
constexpr double UPDATES_PER_SECOND = 18.0;
constexpr double PLAYED_SECONDS = 4.0;
// Times spread evenly over the log, and rows whose own times and midpoints
// are sampled, at the start and at the end.
constexpr int SPREAD = 32;
constexpr std::size_t ROWS_SAMPLED = 24;

void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

// "FILE:LINE: warning: ..." with a line from 1 on.
void check_warning(const std::string& warning)
{
    const std::string_view w = warning;
    const bool log = w.substr(0, LOG_FILE.size() + 1) == LOG_FILE + ":";
    const bool mapping = w.substr(0, MAPPING_FILE.size() + 1) == MAPPING_FILE + ":";
    check(log || mapping);
    std::size_t i = (log ? LOG_FILE : MAPPING_FILE).size() + 1;
    const std::size_t digits = i;
    while (i < w.size() && w[i] >= '0' && w[i] <= '9') {
        ++i;
    }
    check(i > digits && w[digits] != '0' && w.substr(i, 11) == ": warning: " && w.size() > i + 11);
}

void check_log(const FlightLog& log)
{
    check(log.rows() >= 1 && log.time(0) == 0.0 && log.header_line() >= 1);
    check(log.times().size() == log.rows());
    for (std::size_t row = 0; row < log.rows(); ++row) {
        check(std::isfinite(log.time(row)) && log.line(row) > log.header_line());
        if (row > 0) {
            check(log.time(row) > log.time(row - 1) && log.line(row) > log.line(row - 1));
        }
    }
    // The cells of the rows at each end (all of them would take rows times
    // columns: a wide header over many short rows is a case to try fast).
    for (std::size_t row = 0; row < log.rows(); ++row) {
        if (row >= ROWS_SAMPLED && row + ROWS_SAMPLED < log.rows()) {
            row = log.rows() - ROWS_SAMPLED;
        }
        for (std::size_t k = 0; k < log.columns().size(); ++k) {
            const double cell = log.cell(row, k);
            check(std::isnan(cell) || std::abs(cell) <= LARGEST_CELL);
        }
    }
    check(std::isfinite(log.duration()) && log.duration() == log.time(log.rows() - 1));
    check(std::isfinite(log.start_clock()));
    for (const LogColumn& column : log.columns()) {
        check(column.bad_cells == 0 || (column.first_bad_line > log.header_line() && !column.first_bad_text.empty()));
    }
    for (const std::string& warning : log.warnings()) {
        check_warning(warning);
    }
    check(log.clock_text(0.0).size() == 8 && log.clock_text(log.duration()).size() == 8);
}

using Values = std::vector<HostValue>;

// One sample: the driven variables in order, each a value its gauge can show.
void check_values(const Replay& replay, const Values& values)
{
    const std::vector<const Variable*> driven = replay.driven();
    check(values.size() == driven.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Variable& variable = *values[i].variable;
        check(&variable == driven[i] && values[i].token == variable.token);
        const double host = values[i].value;
        check(std::isfinite(host));
        if (variable.kind == VariableKind::choice) {
            check(host == 0.0 || host == 1.0); // only the switches follow a log
            continue;
        }
        const double dial = from_host(variable, host);
        if (variable.kind == VariableKind::angle) {
            // Within [min, min + 360), give or take the rounding of the host's ratio.
            check(dial >= variable.min - 1e-9 && dial <= variable.min + 360.0 + 1e-9);
        } else if (variable.kind == VariableKind::clock) {
            check(dial >= 0.0 && dial <= 59.0 && dial == std::floor(dial));
        }
    }
}

// A reading between two rows lies between its values at those rows.
void check_between(const Values& before, const Values& at, const Values& after)
{
    for (std::size_t i = 0; i < at.size(); ++i) {
        if (at[i].variable->kind != VariableKind::reading) {
            continue;
        }
        const double a = before[i].value, b = after[i].value, v = at[i].value;
        const double slack = 1e-9 * std::max(std::abs(a), std::abs(b));
        check(v >= std::min(a, b) - slack && v <= std::max(a, b) + slack);
    }
}

void check_same(const Values& a, const Values& b)
{
    check(a.size() == b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        check(a[i].variable == b[i].variable && a[i].value == b[i].value);
    }
}

void sample(const Replay& replay, const FlightLog& log)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double end = replay.duration();
    check(end == log.duration());
    for (const HostValue& value : replay.initial()) {
        check(std::isfinite(value.value));
    }
    for (const std::string& warning : replay.warnings()) {
        check_warning(warning);
    }

    const Values first = replay.values_at(0.0);
    const Values last = replay.values_at(end);
    check_values(replay, first);
    check_values(replay, last);
    Values values;
    // Before the start, and past the end: held.
    for (const double t : {-inf, -1e300, -3600.0, -1.0, -1e-300, -0.0}) {
        replay.values_at(t, values);
        check_same(values, first);
    }
    for (const double t : {std::nextafter(end, inf), end + 1.0, end + 3600.0, 1e300, inf}) {
        replay.values_at(t, values);
        check_same(values, last);
        check(replay.clock_text(t).size() == 8);
    }
    replay.values_at(std::numeric_limits<double>::quiet_NaN(), values);
    check_values(replay, values);

    // Spread over the log.
    for (int k = 1; k < SPREAD; ++k) {
        const double t = end * k / SPREAD;
        replay.values_at(t, values);
        check_values(replay, values);
        check(replay.clock_text(t).size() == 8);
    }
    // The rows at each end: at their times, and halfway to the next row.
    const std::size_t rows = log.rows();
    Values at_row, at_next, between;
    for (std::size_t row = 0; row + 1 < rows; ++row) {
        if (row >= ROWS_SAMPLED && row + 1 + ROWS_SAMPLED < rows) {
            row = rows - 1 - ROWS_SAMPLED;
        }
        const double t0 = log.time(row), t1 = log.time(row + 1);
        replay.values_at(t0, at_row);
        replay.values_at(t1, at_next);
        replay.values_at(t0 + (t1 - t0) / 2, between);
        check_values(replay, at_row);
        check_values(replay, between);
        check_between(at_row, between, at_next);
    }
    // Played: 18 steps a second from the start, and up to the end.
    const int steps = static_cast<int>(PLAYED_SECONDS * UPDATES_PER_SECOND);
    for (int i = 0; i <= steps; ++i) {
        replay.values_at(i / UPDATES_PER_SECOND, values);
        check_values(replay, values);
        replay.values_at(end - i / UPDATES_PER_SECOND, values);
        check_values(replay, values);
    }
}

bool has_columns(const FlightLog& log, const LogMapping& mapping)
{
    for (const MappingEntry& entry : mapping.entries()) {
        for (const std::string& column : entry.columns) {
            if (entry.source != Source::clock && log.find_column(column) < 0) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<FlightLog> log;
    try {
        log.emplace(FlightLog::parse(text, LOG_FILE));
    } catch (const velko::Error& e) {
        check(e.file() == LOG_FILE && !e.message().empty() && e.line() >= 0 &&
              e.exit_status() == velko::Error::BAD_INPUT);
        return 0;
    }
    check_log(*log);

    // The built-in mapping names no file's line: it binds to any log.
    const Replay builtin(*log, mapping_for(*log));
    sample(builtin, *log);

    static const LogMapping file = LogMapping::parse(MAPPING, MAPPING_FILE);
    if (has_columns(*log, file)) {
        const Replay mapped(*log, mapping_for(*log, &file));
        sample(mapped, *log);
    }
    return 0;
}
