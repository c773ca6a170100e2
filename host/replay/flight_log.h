// Flight logs: the CSV files avionics and engine monitors write, one row a
// second. Two formats are read:
//
//  - avionics: `#` lines before the header (an `#airframe_info, key="value",
//    ...` line and a line of units, `#yyy-mm-dd, hh:mm:ss, hh:mm, ft Baro,
//    ...`), a header of column names (`Lcl Date, Lcl Time, UTCOfst, ...,
//    IAS, ..., E1 OilT, ...`), cells padded with spaces, empty cells where a
//    sensor does not report yet; the time of a row is its `Lcl Date` and
//    `Lcl Time`;
//  - plain: a header of `time` (seconds) and columns named with their unit
//    in brackets (`airspeed[kt]`, `oil_temperature[degC]`, `rpm`).
//
// The fields are libcsv's (spaces around cells dropped, quotes honoured);
// lines end in LF, CR LF or CR. Cells are kept as numbers: an empty cell, a
// word, NaN or a number beyond LARGEST_CELL is no number (NaN here). The
// header is found past any number of title lines and descriptor rows; rows
// that share a second's stamp are spread over it. Rows without a time, and
// rows whose time comes before the row before, are skipped with one
// warning. A log takes memory in proportion to its text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velko::replay {

enum class LogFormat { avionics, plain };

// The most columns a log's header may name: as many as a spreadsheet has
// (a logger writes a few hundred at most). A wider header refuses the file.
constexpr std::size_t MAX_LOG_COLUMNS = 16384;

std::string_view format_name(LogFormat format); // "avionics", "plain"

struct LogColumn {
    std::string name; // as the header writes it, without the padding (plain: without the [unit])
    std::string unit; // as the units line or the [unit] writes it; "" when the log gives none
    // Cells that are neither empty nor a number: how many, and the first of them.
    std::size_t bad_cells = 0;
    int first_bad_line = 0;
    std::string first_bad_text;
};

// What the reader met on its way to the rows, as a log's summary tells it.
struct LogLayout {
    char separator = ','; // between cells; another one makes a comma in a number its decimal point
    int passed_lines = 0; // lines before the header that are not `#` lines: titles and descriptor rows
    int first_passed_line = 0;
    int descriptor_rows = 0; // of those, rows of a cell a column or more (a record's `"Mask";255;...`)
    int long_names_line = 0; // a line of long names with their units just before the header; 0: none
    int units_line = 0; // a `#` line or a row of units; 0: none
    std::string unit_cells; // how header cells carry their unit: "", "NAME[unit]", "NAME;UNIT", "NAME (unit)"
    double stated_interval = 0.0; // the logging interval a title line states, seconds; 0: none
    bool timed_by_titles = false; // no time column: the rows timed from a title's start at that interval
    bool split_clock = false; // the time in hour, minute and second columns
    bool clock_times = false; // a plain `time` of clock times (hh:mm:ss)
    std::size_t shared_stamp_rows = 0; // rows after the first of a clock second's stamp, spread over it
    std::size_t label_cells = 0; // cells that are a label with a number or a duration, passed over
    std::size_t empty_header_cells = 0;
};

class FlightLog {
public:
    // Reads and checks a log. A file that cannot be read or is not a flight
    // log throws velko::Error "FILE: ..." with status 2.
    static FlightLog read(const std::string& path);
    // The same from text; `file` names it in messages.
    static FlightLog parse(std::string_view text, const std::string& file);

    const std::string& file() const { return file_; }
    LogFormat format() const { return format_; }
    int header_line() const { return header_line_; }

    const std::vector<LogColumn>& columns() const { return columns_; }
    // The column of that name (without regard to case or padding), or -1.
    int find_column(std::string_view name) const;
    // The columns the rows' times are read from (a date's and a time's, or a time's).
    const std::vector<int>& time_columns() const { return time_columns_; }

    std::size_t rows() const { return times_.size(); }
    // Seconds from the first row.
    double time(std::size_t row) const { return times_[row]; }
    const std::vector<double>& times() const { return times_; }
    int line(std::size_t row) const { return lines_[row]; }
    // The cell's number; NaN when it is empty or not a number. On/off,
    // true/false and yes/no are 1 and 0.
    double cell(std::size_t row, std::size_t column) const;

    // The last row's time: the length of the flight in seconds.
    double duration() const { return times_.empty() ? 0.0 : times_.back(); }
    // The log's clock at the first row: seconds since midnight (avionics) or
    // the first `time` (plain).
    double start_clock() const { return start_clock_; }
    // The log's clock at t seconds from the first row, "hh:mm:ss".
    std::string clock_text(double t) const;

    const LogLayout& layout() const { return layout_; }

    // The `#airframe_info` line's keys and values, unquoted, in order.
    const std::vector<std::pair<std::string, std::string>>& airframe_info() const { return airframe_info_; }

    // "FILE:LINE: warning: ..." for the rows skipped.
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    FlightLog() = default;

    std::string file_;
    LogFormat format_ = LogFormat::plain;
    int header_line_ = 0;
    std::vector<LogColumn> columns_;
    std::vector<double> times_;
    std::vector<int> lines_;
    // Row after row, the cells each row has (a row short of cells keeps no
    // empty ones for the columns it lacks): a log takes memory in
    // proportion to its text, however many columns its header names.
    std::vector<double> cells_;
    std::vector<std::size_t> row_starts_; // where each row's cells begin
    double start_clock_ = 0.0;
    std::vector<int> time_columns_;
    std::vector<std::pair<std::string, std::string>> airframe_info_;
    LogLayout layout_;
    std::vector<std::string> warnings_;

    friend class FlightLogReader;
};

// Seconds since midnight as "hh:mm:ss" (whole seconds, wrapping at a day).
std::string format_clock(double seconds);

// The largest number a cell may hold, either way: far beyond any sensor's
// reading or a clock's seconds (a Unix time is 1.7e9), and small enough that
// the replay's unit conversions, sums and blends stay finite. Beyond it
// stand a logger's fillers (3.4028235e+38 for a probe that is not there)
// and garbage.
constexpr double LARGEST_CELL = 1e15;

// Parses a cell the way the log reader does: a decimal number within
// ±LARGEST_CELL (spaces around it, a leading + allowed) or on/off,
// true/false, yes/no in any case; NaN otherwise. `bad` tells an empty cell
// from one that is not a number.
double parse_cell(std::string_view text, bool& bad);

} // namespace velko::replay
