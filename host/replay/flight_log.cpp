// The reader of the two formats: the lines before the header, the header
// and its time columns, the rows timed and their cells as numbers.
#include "replay/flight_log.h"

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "common/encoding.h"
#include "common/error.h"
#include "common/files.h"
#include "common/text.h"
#include "replay/csv_lines.h"
#include "replay/log_mapping.h"
#include "replay/log_times.h"
#include "replay/replay.h"
#include "replay/units.h"
#include "replay/variables.h"

namespace velko::replay {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

constexpr std::string_view AIRFRAME_INFO = "#airframe_info";
// Loggers write a row a second or more often; rows this far apart in a
// `time` without a unit are most likely milliseconds.
constexpr double SLOW_ROWS_SECONDS = 100.0;
// Lines before the header that may be an export's titles.
constexpr int MAX_TITLE_LINES = 10;

std::string not_a_log(const std::string& why) { return "not a flight log: " + why; }

} // namespace

std::string_view format_name(LogFormat format) { return format == LogFormat::avionics ? "avionics" : "plain"; }

double parse_cell(std::string_view text, bool& bad)
{
    bad = false;
    text = trimmed(text, WHITE_SPACE);
    if (text.empty()) {
        return NaN;
    }
    static constexpr std::array<std::pair<std::string_view, double>, 6> WORDS = {
        {{"on", 1.0}, {"off", 0.0}, {"true", 1.0}, {"false", 0.0}, {"yes", 1.0}, {"no", 0.0}}};
    for (const auto& [word, value] : WORDS) {
        if (same_name(text, word)) {
            return value;
        }
    }
    std::string_view number = text;
    if (number.front() == '+') {
        number.remove_prefix(1);
    }
    double value = 0.0;
    const char* end = number.data() + number.size();
    const auto [ptr, ec] = std::from_chars(number.data(), end, value);
    if (ec != std::errc{} || ptr != end || !(std::abs(value) <= LARGEST_CELL)) {
        bad = true;
        return NaN;
    }
    return value;
}

// Reads one log; FlightLog's friend, so that FlightLog keeps no parsing state.
class FlightLogReader {
public:
    // Keeps only a view of the text, which must outlive the reader, but its own copy of the file
    // name.
    FlightLogReader(std::string_view text, const std::string& file) : text_(text) { log_.file_ = file; }

    FlightLog read()
    {
        if (text_.substr(0, UTF8_BOM.size()) == UTF8_BOM) {
            text_.remove_prefix(UTF8_BOM.size());
        }
        if (trimmed(text_, WHITE_SPACE).empty()) {
            fail(not_a_log("the file is empty"));
        }
        if (text_.find('\0') != std::string_view::npos) {
            fail(not_a_log("it holds binary data, not lines of text"));
        }
        // Before the header: the `#` lines (the airframe lines' pairs, and
        // the last other one, the units line), and any number of lines that
        // are not the header (an export's titles, a record's descriptor
        // rows), passed over. The header is the first line that names the
        // columns of the rows' times and is followed (past a units row) by
        // a row mostly of numbers; without one, the first line that names
        // them; without one, the first line (refused: it names no time).
        LineCursor lines(text_);
        Line line{};
        std::vector<std::pair<std::string, std::string>> airframe_info;
        std::optional<Line> units;
        std::optional<Line> first_line, first_named, header;
        bool pending = false; // `candidate` names the times, waiting for the row after it
        Header candidate{{0, {}}, ','};
        std::optional<Line> units_row; // a units row after it
        while (!header && lines.next(line)) {
            if (blank(line.text)) {
                continue;
            }
            if (trimmed(line.text, WHITE_SPACE).front() == '#') {
                if (!pending && !read_airframe_info(line, airframe_info)) {
                    units = line;
                }
                continue;
            }
            if (pending) {
                const char separator = separator_for(candidate.separator, line.text);
                splitter_.set_separator(separator);
                const std::vector<std::string>& fields = splitter_.split(line.text);
                if (mostly_numbers(fields, separator)) {
                    header = candidate.line;
                    header_separator_ = separator;
                    break;
                }
                if (!units_row && mostly_units(fields) && !names_a_header(line)) {
                    units_row = line;
                    continue;
                }
                pending = false;
                units_row.reset();
            }
            first_line = first_line.value_or(line);
            if (const std::optional<char> separator = names_a_header(line)) {
                first_named = first_named.value_or(line);
                pending = true;
                candidate = Header{line, *separator};
            }
        }
        if (!first_line) {
            fail(not_a_log("it has only comment lines, no header of column names"));
        }
        if (!header && !first_named) {
            header = timed_by_interval();
        }
        if (!header) {
            units_row.reset();
            header = first_named.value_or(*first_line);
            const std::optional<char> separator = names_a_header(*header);
            header_separator_ = separator.value_or(separator_of(header->text));
        }
        read_header(*header); // without the time columns, refuses the file at the first line
        // Start again after the header (and its units row).
        lines = LineCursor(text_);
        int titles = 0;
        std::optional<Line> first_title;
        std::optional<Line> before_header; // the line just before it, perhaps long names with units
        bool before_header_describes = false;
        while (lines.next(line) && line.number < header->number) {
            if (!blank(line.text) && trimmed(line.text, WHITE_SPACE).front() != '#') {
                read_interval(line.text);
                first_title = first_title.value_or(line);
                before_header = line;
                before_header_describes = describes_columns(line);
                log_.layout_.descriptor_rows += before_header_describes ? 1 : 0;
                ++titles;
            }
        }
        if (before_header && read_long_names(*before_header)) {
            log_.layout_.long_names_line = before_header->number;
            log_.layout_.descriptor_rows -= before_header_describes ? 1 : 0;
            --titles;
        }
        log_.layout_.passed_lines = titles;
        log_.layout_.first_passed_line = titles > 0 ? first_title->number : 0;
        if (titles > 0) {
            log_.warnings_.push_back(log_.file_ + ":" + std::to_string(first_title->number) + ": warning: " +
                                     std::to_string(titles) + (titles == 1 ? " line" : " lines") +
                                     " before the header (line " + std::to_string(header->number) +
                                     ") name no time column: passed over");
        }
        if (units_row) {
            while (line.number < units_row->number && lines.next(line)) {
            }
            read_units(*units_row, false);
        }
        if (log_.format_ == LogFormat::avionics) {
            log_.airframe_info_ = std::move(airframe_info);
        }
        if (units && (log_.format_ == LogFormat::avionics || !units_row)) {
            read_units(*units, true);
        }
        while (lines.next(line)) {
            if (!blank(line.text) && trimmed(line.text, WHITE_SPACE).front() != '#') {
                read_row(line);
            }
        }
        settle_open();
        log_.layout_.stated_interval = interval_;
        log_.layout_.timed_by_titles = start_.has_value();
        log_.layout_.split_clock = !start_ && log_.format_ == LogFormat::plain && time_column_ < 0;
        if (log_.times_.empty()) {
            fail(not_a_log("no row after the header (line " + std::to_string(log_.header_line_) + ") has a time"));
        }
        warn_skipped(untimed_, "a row without a time is skipped");
        warn_skipped(out_of_order_, "a row whose time is not after the row before is skipped");
        warn_skipped(stray_, "a row whose time leaves the log's clock, the rows after it going on from the row "
                             "before it, is dropped");
        warn_of_slow_rows();
        return std::move(log_);
    }

private:
    struct Skipped {
        int first_line = 0;
        std::size_t count = 0;
    };

    [[noreturn]] void fail(const std::string& message) { throw Error(log_.file_, message, Error::BAD_INPUT); }

    struct Header {
        Line line;
        char separator;
    };

    // The separator with which the line's cells name the columns of the
    // rows' times; none when they name none. Commas too where the commonest
    // separator names none: an engine monitor's `NAME;UNIT` cells are parted
    // by commas.
    std::optional<char> names_a_header(const Line& line)
    {
        for (const char separator : {separator_of(line.text), ','}) {
            splitter_.set_separator(separator);
            if (time_columns_of(splitter_.split(line.text)).found()) {
                return separator;
            }
        }
        return std::nullopt;
    }

    // A header's separator as the row after it confirms: a header of
    // `NAME;UNIT` cells with commas between them has rows without semicolons.
    static char separator_for(char header, std::string_view row)
    {
        if (header == ';' && separator_of(row) == ',' && row.find(';') == std::string_view::npos) {
            return ',';
        }
        return header;
    }

    // A row of data rather than names: more than half of its cells that are
    // not empty are numbers, dates or clock times.
    static bool mostly_numbers(const std::vector<std::string>& fields, char separator)
    {
        std::size_t filled = 0, numbers = 0;
        std::string scratch;
        for (const std::string& field : fields) {
            const std::string_view text = trimmed(field, WHITE_SPACE);
            if (text.empty()) {
                continue;
            }
            ++filled;
            bool bad = false;
            long days = 0;
            double seconds = 0.0;
            parse_cell(separator == ',' ? text : with_decimal_point(text, scratch), bad);
            numbers += !bad || parse_date(text, days) || parse_time_of_day(text, seconds) ? 1 : 0;
        }
        return filled > 0 && numbers * 2 > filled;
    }

    // A units row: at least half of its cells that are not empty are units
    // the reader knows.
    static bool mostly_units(const std::vector<std::string>& fields)
    {
        std::size_t filled = 0, known = 0;
        for (const std::string& field : fields) {
            const std::string_view text = trimmed(field, WHITE_SPACE);
            if (!text.empty()) {
                ++filled;
                known += find_unit(text) != nullptr ? 1 : 0;
            }
        }
        return filled > 0 && known * 2 >= filled;
    }

    // A line before the header with a cell a column or more, as a record's
    // descriptor rows have (`"Mask";255;255;...`), not a title.
    bool describes_columns(const Line& line)
    {
        splitter_.set_separator(separator_);
        const std::size_t cells = splitter_.split(line.text).size();
        return cells >= 3 && cells * 2 >= log_.columns_.size();
    }

    void read_header(const Line& line)
    {
        log_.header_line_ = line.number;
        separator_ = header_separator_;
        log_.layout_.separator = separator_;
        splitter_.set_separator(separator_);
        const std::vector<std::string> names = splitter_.split(line.text);
        if (names.size() > MAX_LOG_COLUMNS) {
            throw Error(log_.file_, line.number, "the header has more than " + std::to_string(MAX_LOG_COLUMNS) +
                            " columns; a flight log has a few hundred at most", Error::BAD_INPUT);
        }
        for (const std::string& name : names) {
            log_.columns_.push_back({name, "", 0, 0, ""});
            log_.layout_.empty_header_cells += trimmed(name, WHITE_SPACE).empty() ? 1 : 0;
        }
        const TimeColumns found = time_columns_of(names);
        date_column_ = found.date;
        time_column_ = found.time;
        split_clock_ = {found.hour, found.minute, found.second};
        if (found.format == LogFormat::avionics) {
            log_.format_ = LogFormat::avionics;
            log_.time_columns_ = {date_column_, time_column_};
            return;
        }
        // Plain: each name may carry its unit.
        for (LogColumn& column : log_.columns_) {
            const std::string cell(trimmed(column.name, WHITE_SPACE));
            std::tie(column.name, column.unit) = name_and_unit(column.name);
            if (!column.unit.empty() && log_.layout_.unit_cells.empty()) {
                log_.layout_.unit_cells = cell.back() == ']'   ? "NAME[unit]"
                                          : cell.back() == ')' ? "NAME (unit)"
                                                               : "NAME;UNIT";
            }
        }
        if (start_) {
            log_.format_ = LogFormat::plain;
            return; // timed by the title lines' start and interval
        }
        if (!found.found()) {
            fail(not_a_log("its header (line " + std::to_string(line.number) + ") has neither `" + std::string(DATE_COLUMN) +
                           "` and `" + std::string(TIME_COLUMN) + "` columns nor a `" + std::string(PLAIN_TIME_COLUMN) +
                           "` column"));
        }
        if (time_column_ < 0) {
            log_.time_columns_ = {split_clock_[0], split_clock_[1], split_clock_[2]};
            log_.format_ = LogFormat::plain;
            return;
        }
        // Seconds unless its unit says another time (a logger's milliseconds).
        const std::string& unit = log_.columns_[time_column_].unit;
        if (!unit.empty()) {
            time_unit_ = find_unit(unit);
            if (time_unit_ == nullptr || time_unit_->quantity != Quantity::time) {
                throw Error(log_.file_, line.number,
                            "the `time` column is in " + quoted_word(unit, "`") +
                                "; it must be a time: s, ms, min or h",
                            Error::BAD_INPUT);
            }
        }
        log_.time_columns_ = {time_column_};
        if (date_column_ >= 0) {
            log_.time_columns_.push_back(date_column_);
        }
        log_.format_ = LogFormat::plain;
    }

    // An `#airframe_info` line's key="value" pairs, unquoted; false for
    // another `#` line.
    bool read_airframe_info(const Line& line, std::vector<std::pair<std::string, std::string>>& pairs)
    {
        const std::vector<std::string>& fields = splitter_.split(line.text);
        if (fields.empty() || !same_name(fields[0], AIRFRAME_INFO)) {
            return false;
        }
        for (std::size_t k = 1; k < fields.size(); ++k) {
            const std::size_t equals = fields[k].find('=');
            if (equals != std::string::npos) {
                pairs.emplace_back(std::string(trimmed(std::string_view(fields[k]).substr(0, equals), WHITE_SPACE)),
                                   unquoted(std::string_view(fields[k]).substr(equals + 1)));
            }
        }
        return true;
    }

    // A units line (`#` first) or units row: a unit a column, in the
    // column's cell or in parentheses after a name (`Oil Temp (deg F)`).
    // A column whose header cell gives a unit keeps it. A plain log's `#`
    // line is its units only when it is mostly units (else a comment).
    void read_units(const Line& line, bool comment)
    {
        splitter_.set_separator(separator_);
        const std::vector<std::string>& units = splitter_.split(line.text);
        if (comment && log_.format_ == LogFormat::plain) {
            std::vector<std::string> bare = units;
            if (!bare.empty()) {
                bare[0] = std::string(trimmed(std::string_view(bare[0]).substr(bare[0].find('#') + 1), WHITE_SPACE));
            }
            if (!mostly_units(bare)) {
                return;
            }
        }
        log_.layout_.units_line = line.number;
        for (std::size_t k = 0; k < units.size() && k < log_.columns_.size(); ++k) {
            std::string_view unit = trimmed(units[k], WHITE_SPACE);
            if (k == 0 && comment && !unit.empty() && unit.front() == '#') {
                unit = trimmed(unit.substr(1), WHITE_SPACE);
            }
            if (log_.columns_[k].unit.empty()) {
                const std::string within = name_and_unit(unit).second;
                log_.columns_[k].unit = find_unit(unit) == nullptr && !within.empty() ? within : std::string(unit);
            }
        }
    }

    // A line of long names just before the header, their units in
    // parentheses (`Oil Temp (deg F)`, `Fuel Qty L (gal)`): the columns'
    // units where their cells give none. false when it names no unit.
    bool read_long_names(const Line& line)
    {
        splitter_.set_separator(separator_);
        const std::vector<std::string>& names = splitter_.split(line.text);
        std::vector<std::pair<std::size_t, std::string>> found;
        for (std::size_t k = 0; k < names.size() && k < log_.columns_.size(); ++k) {
            const std::string_view text = trimmed(names[k], WHITE_SPACE);
            if (!text.empty() && text.back() == ')') {
                std::string unit = name_and_unit(text).second;
                if (!unit.empty()) {
                    found.emplace_back(k, std::move(unit));
                }
            }
        }
        for (auto& [k, unit] : found) {
            if (log_.columns_[k].unit.empty()) {
                log_.columns_[k].unit = std::move(unit);
            }
        }
        return !found.empty();
    }

    // The row's time in seconds (avionics: since 1970), or NaN.
    double row_time(const std::vector<std::string>& fields, double& clock)
    {
        const auto field = [&](int column) -> std::string_view {
            return column >= 0 && static_cast<std::size_t>(column) < fields.size() ? std::string_view(fields[column]) : "";
        };
        if (start_) {
            // The k-th row is k intervals after the title's start.
            const double since = static_cast<double>(rows_timed_++) * interval_;
            clock = start_->second + since;
            return since;
        }
        if (log_.format_ == LogFormat::plain && time_column_ < 0) {
            return split_clock_time(field(split_clock_[0]), field(split_clock_[1]), field(split_clock_[2]), clock);
        }
        if (log_.format_ == LogFormat::plain) {
            bool bad = false;
            clock = parse_cell(number_text(field(time_column_)), bad);
            if (bad && time_unit_ == nullptr) {
                return clock_time(field(time_column_), field(date_column_), clock);
            }
            if (time_unit_ != nullptr) {
                static const Unit* const SECONDS = find_unit("s");
                clock = convert(clock, *time_unit_, *SECONDS);
            }
            return clock;
        }
        long days = 0;
        if (!parse_date(field(date_column_), days) || !parse_time_of_day(field(time_column_), clock)) {
            return NaN;
        }
        return static_cast<double>(days) * SECONDS_PER_DAY + clock;
    }

    // A plain `time` of clock times (hh:mm:ss, as engine monitors write
    // them): with the row's `date` where the log has one; without, a clock
    // that falls back by more than half a day has gone past midnight.
    double clock_time(std::string_view time, std::string_view date, double& clock)
    {
        if (!parse_time_of_day(time, clock)) {
            return NaN;
        }
        log_.layout_.clock_times = true;
        long days = 0;
        if (date_column_ >= 0) {
            return parse_date(date, days) ? static_cast<double>(days) * SECONDS_PER_DAY + clock : NaN;
        }
        if (last_clock_ && clock < *last_clock_ - SECONDS_PER_DAY / 2) {
            midnights_ += SECONDS_PER_DAY;
        }
        last_clock_ = clock;
        return midnights_ + clock;
    }

    // A log with no column of times, as an engine monitor records: a title
    // line gives the start (`Local Time: 2026/05/29 10:24:52`), another the
    // logging interval; the header is the first line followed by a row
    // mostly of numbers that names a column of the names table. None
    // without all three.
    std::optional<Line> timed_by_interval()
    {
        LineCursor lines(text_);
        Line line{};
        std::optional<std::pair<long, double>> start;
        std::optional<Line> names;
        char separator = ',';
        while (lines.next(line)) {
            if (blank(line.text) || trimmed(line.text, WHITE_SPACE).front() == '#') {
                continue;
            }
            if (names) {
                separator = separator_for(separator, line.text);
                splitter_.set_separator(separator);
                if (mostly_numbers(splitter_.split(line.text), separator)) {
                    break;
                }
                names.reset();
            }
            read_interval(line.text);
            start = start ? start : start_of(line.text);
            for (const char tried : {separator_of(line.text), ','}) {
                if (!names && names_known_columns(line.text, tried)) {
                    names = line;
                    separator = tried;
                }
            }
        }
        if (!names || !start || interval_ <= 0.0 || line.number == names->number) {
            return std::nullopt;
        }
        start_ = start;
        header_separator_ = separator;
        return names;
    }

    // Whether the line's cells, parted by `separator`, name a column of the names table.
    bool names_known_columns(std::string_view text, char separator)
    {
        splitter_.set_separator(separator);
        const auto known = known_columns();
        for (const std::string& cell : splitter_.split(text)) {
            const std::string name = name_and_unit(cell).first;
            if (std::any_of(known.begin(), known.end(), [&](const KnownColumn& k) { return same_name(k.name, name); })) {
                return true;
            }
        }
        return false;
    }

    // A title line's start: a date and a clock time after its first colon
    // (`Local Time: 2026/05/29 10:24:52`), on a line that speaks of time.
    static std::optional<std::pair<long, double>> start_of(std::string_view text)
    {
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos || lower_case(text.substr(0, colon)).find("time") == std::string::npos) {
            return std::nullopt;
        }
        const std::string_view rest = trimmed(text.substr(colon + 1), WHITE_SPACE);
        const std::size_t space = rest.find(' ');
        long days = 0;
        double clock = 0.0;
        if (space == std::string_view::npos || !parse_date(rest.substr(0, space), days) ||
            !parse_time_of_day(rest.substr(space + 1), clock)) {
            return std::nullopt;
        }
        return std::make_pair(days, clock);
    }

    // A title line that states the logging interval (`Data Logging
    // Interval: 0.3 sec`): the number after its last colon, in seconds or the
    // time unit after it.
    void read_interval(std::string_view text)
    {
        const std::string lower = lower_case(text);
        const std::size_t colon = lower.rfind(':');
        if (lower.find("interval") == std::string::npos || colon == std::string::npos) {
            return;
        }
        const std::string_view rest = trimmed(std::string_view(lower).substr(colon + 1), WHITE_SPACE);
        double value = 0.0;
        std::string scratch;
        const std::string_view number = with_decimal_point(rest.substr(0, rest.find(' ')), scratch);
        const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (ec != std::errc{} || ptr != number.data() + number.size()) {
            return;
        }
        const std::string_view unit_text = trimmed(rest.substr(std::min(rest.size(), rest.find(' '))), WHITE_SPACE);
        const Unit* unit = unit_text.empty() ? find_unit("s") : find_unit(unit_text);
        if (unit != nullptr && unit->quantity == Quantity::time && value > 0.0) {
            interval_ = convert(value, *unit, *find_unit("s"));
        }
    }

    // A clock split into hours, minutes and seconds (the seconds perhaps
    // with a fraction); past midnight as a plain clock without dates.
    double split_clock_time(std::string_view hour, std::string_view minute, std::string_view second, double& clock)
    {
        bool bad = false;
        const double h = parse_cell(number_text(hour), bad);
        const double m = parse_cell(number_text(minute), bad);
        const double s = parse_cell(number_text(second), bad);
        if (!(h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 61) || h != std::floor(h) || m != std::floor(m)) {
            return NaN;
        }
        clock = h * 3600.0 + m * 60.0 + s;
        if (last_clock_ && clock < *last_clock_ - SECONDS_PER_DAY / 2) {
            midnights_ += SECONDS_PER_DAY;
        }
        last_clock_ = clock;
        return midnights_ + clock;
    }

    void read_row(const Line& line)
    {
        const std::vector<std::string>& fields = splitter_.split(line.text);
        double clock = 0.0;
        const double time = row_time(fields, clock);
        if (std::isnan(time)) {
            skip(untimed_, line.number);
            return;
        }
        const bool follows_kept = last_timed_line_ == last_kept_line_;
        last_timed_line_ = line.number;
        if (run_count_ > 0 && time != first_time_ + log_.times_[run_start_]) {
            spread_run();
        }
        if (log_.times_.empty()) {
            first_time_ = time;
            log_.start_clock_ = clock;
            push_row(line, fields, time, clock);
            first_open_ = true;
            return;
        }
        if (backward_second_) {
            // The first row, then one before it: the row after them tells
            // which of the two left the log's clock.
            backward_second_ = false;
            const Open second = open_.back();
            if (time > second.time && time < first_time_) {
                drop_first();
                skip(stray_, lines_of_first_dropped_);
            } else {
                drop_last();
                skip(out_of_order_, second.line);
            }
        }
        if (jump_open_) {
            // A row far on from the one before it: a gap when this row goes
            // on from it, a stray row when this one comes back between the two.
            const double jumped = first_time_ + log_.times_.back();
            const double before = first_time_ + log_.times_[log_.times_.size() - 2];
            if (time >= jumped) { // a row in the same second goes on from it too
                commit_open();
            } else if (time > before) {
                const int stray_line = log_.lines_.back();
                drop_last();
                skip(stray_, stray_line);
            } else {
                skip(out_of_order_, line.number);
                return;
            }
        }
        const double last = first_time_ + log_.times_.back();
        if (time == last && follows_kept && !backward_second_ && time == std::floor(time)) {
            // Another row in the same clock second: kept, the rows of the
            // second spread over it once it is over.
            commit_open();
            if (run_count_ == 0) {
                run_start_ = log_.times_.size() - 1;
                run_count_ = 1;
            }
            push_row(line, fields, time, clock);
            commit_open();
            ++run_count_;
            return;
        }
        if (!(time > last)) {
            if (first_open_ && log_.times_.size() == 1) {
                push_row(line, fields, time, clock);
                backward_second_ = true;
                return;
            }
            skip(out_of_order_, line.number);
            return;
        }
        commit_open();
        push_row(line, fields, time, clock);
        if (time - last > MAX_INTERPOLATION_GAP) {
            jump_open_ = true;
        } else {
            commit_open();
        }
    }

    // The rows read but not yet settled (the first, a row after a jump, a
    // second row before the first): kept with their bad cells, which count
    // only once the row stays.
    struct Open {
        int line;
        double time; // as read, not from the first row
        double clock;
        std::vector<std::pair<std::size_t, std::string>> bad; // column, text
    };

    // The rows that share a whole second's stamp, spread over it: at the
    // log's stated interval where the rows fit in the second at it, else
    // evenly (three rows at 0, 1/3 and 2/3 of the second).
    void spread_run()
    {
        const std::size_t n = run_count_;
        run_count_ = 0;
        log_.layout_.shared_stamp_rows += n - 1;
        const double rows = static_cast<double>(n);
        const double step = interval_ > 0.0 && interval_ * (rows - 1.0) < 1.0 ? interval_ : 1.0 / rows;
        const double start = log_.times_[run_start_];
        for (std::size_t k = 1; k < n && run_start_ + k < log_.times_.size(); ++k) {
            log_.times_[run_start_ + k] = start + step * static_cast<double>(k);
        }
    }

    // A cell that holds no reading and is no fault either: a label with a
    // number (`TOTAL   : 23.58`, an engine monitor's summary) or a duration
    // (` 99:59`, a timer's minutes and seconds).
    static bool passed_over_cell(std::string_view text)
    {
        const std::size_t colon = text.rfind(':');
        if (colon == std::string_view::npos) {
            return false;
        }
        bool bad = false;
        const std::string_view before = trimmed(text.substr(0, colon), WHITE_SPACE);
        parse_cell(text.substr(colon + 1), bad);
        if (!bad && !before.empty() && std::any_of(before.begin(), before.end(), [](char c) {
                return std::isalpha(static_cast<unsigned char>(c)) != 0;
            })) {
            return true; // a label and its number
        }
        // Whole numbers parted by colons, the last two of two figures.
        std::size_t parts = 0;
        for (std::string_view rest = text;;) {
            const std::size_t at = rest.find(':');
            const std::string_view part = rest.substr(0, at);
            if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
                (parts > 0 && part.size() != 2)) {
                return false;
            }
            ++parts;
            if (at == std::string_view::npos) {
                break;
            }
            rest = rest.substr(at + 1);
        }
        return parts >= 2 && parts <= 3;
    }

    void push_row(const Line& line, const std::vector<std::string>& fields, double time, double clock)
    {
        last_kept_line_ = line.number;
        log_.times_.push_back(time - first_time_);
        log_.lines_.push_back(line.number);
        log_.row_starts_.push_back(log_.cells_.size());
        Open open{line.number, time, clock, {}};
        // The cells the row has: the header's columns beyond them are empty.
        for (std::size_t k = 0; k < log_.columns_.size() && k < fields.size(); ++k) {
            bool bad = false;
            const std::string_view text = fields[k];
            log_.cells_.push_back(parse_cell(number_text(text), bad));
            if (bad && passed_over_cell(trimmed(text, WHITE_SPACE))) {
                log_.layout_.label_cells += is_time_column(k) ? 0 : 1; // a row's clock is its time, not passed over
            } else if (bad) {
                open.bad.emplace_back(k, std::string(trimmed(text, WHITE_SPACE)));
            }
        }
        open_.push_back(std::move(open));
    }

    bool is_time_column(std::size_t k) const
    {
        const int column = static_cast<int>(k);
        return column == date_column_ || column == time_column_ ||
               std::find(split_clock_.begin(), split_clock_.end(), column) != split_clock_.end();
    }

    // The open rows stay: their bad cells count.
    void commit_open()
    {
        for (const Open& open : open_) {
            for (const auto& [k, text] : open.bad) {
                LogColumn& column = log_.columns_[k];
                if (column.bad_cells++ == 0) {
                    column.first_bad_line = open.line;
                    column.first_bad_text = text;
                }
            }
        }
        open_.clear();
        first_open_ = false;
        jump_open_ = false;
    }

    void drop_last()
    {
        log_.cells_.resize(log_.row_starts_.back());
        log_.row_starts_.pop_back();
        log_.lines_.pop_back();
        log_.times_.pop_back();
        open_.pop_back();
        jump_open_ = false;
    }

    // Of a first row and a second: the first goes, the second is the log's start.
    void drop_first()
    {
        lines_of_first_dropped_ = log_.lines_.front();
        const std::size_t second_start = log_.row_starts_[1];
        log_.cells_.erase(log_.cells_.begin(), log_.cells_.begin() + std::ptrdiff_t(second_start));
        log_.row_starts_ = {0};
        log_.lines_.erase(log_.lines_.begin());
        first_time_ = open_.back().time;
        log_.start_clock_ = open_.back().clock;
        log_.times_ = {0.0};
        open_.erase(open_.begin());
    }

    // At the end of the rows: a second row before the first is skipped; a
    // last row far on from the one before it stays a gap, unless it is a
    // day or more on after rows that kept a clock (two or more: no row goes
    // on from it, it left the log's clock). A log of two rows is what it says.
    void settle_open()
    {
        if (run_count_ > 0) {
            spread_run();
        }
        if (backward_second_) {
            backward_second_ = false;
            const int second = open_.back().line;
            drop_last();
            skip(out_of_order_, second);
        }
        if (jump_open_ && log_.times_.size() > 2 &&
            log_.times_.back() - log_.times_[log_.times_.size() - 2] >= SECONDS_PER_DAY) {
            const int stray_line = log_.lines_.back();
            drop_last();
            skip(stray_, stray_line);
        }
        commit_open();
    }

    // A cell's text as a number is read: where cells are parted by
    // something else than commas, a comma in a number is its decimal point.
    std::string_view number_text(std::string_view text)
    {
        return separator_ == ',' ? text : with_decimal_point(text, number_scratch_);
    }

    // A plain log whose `time` names no unit and whose rows lie minutes
    // apart most likely counts milliseconds: said once, read as it says.
    void warn_of_slow_rows()
    {
        const std::vector<double>& times = log_.times_;
        if (log_.format_ != LogFormat::plain || time_unit_ != nullptr || times.size() < 3) {
            return;
        }
        std::vector<double> steps;
        steps.reserve(times.size() - 1);
        for (std::size_t k = 1; k < times.size(); ++k) {
            steps.push_back(times[k] - times[k - 1]);
        }
        std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(steps.size() / 2), steps.end());
        const double median = steps[steps.size() / 2];
        if (median >= SLOW_ROWS_SECONDS) {
            log_.warnings_.push_back(log_.file_ + ":" + std::to_string(log_.header_line_) +
                                     ": warning: the rows are " + format_number(median) +
                                     " s apart (the median); if `time` counts milliseconds, name the column `time[ms]`");
        }
    }

    static void skip(Skipped& skipped, int line)
    {
        if (skipped.count++ == 0) {
            skipped.first_line = line;
        }
    }

    void warn_skipped(const Skipped& skipped, const std::string& what)
    {
        if (skipped.count == 0) {
            return;
        }
        std::string message = log_.file_ + ":" + std::to_string(skipped.first_line) + ": warning: " + what;
        if (skipped.count > 1) {
            // With three rows skipped, the line names the first and says "and 2 more after it".
            message += " (and " + std::to_string(skipped.count - 1) + " more after it)";
        }
        log_.warnings_.push_back(message);
    }

    std::string_view text_;
    FlightLog log_;
    FieldSplitter splitter_;
    char separator_ = ',';
    std::string number_scratch_;
    char header_separator_ = ',';
    std::array<int, 3> split_clock_{-1, -1, -1}; // a clock's hour, minute and second columns
    int date_column_ = -1; // `Lcl Date`, or a plain log's `date`
    int time_column_ = -1; // `Lcl Time`, or a plain log's `time`
    const Unit* time_unit_ = nullptr; // a plain log's `time` unit; nullptr: seconds
    std::optional<double> last_clock_; // of a plain log's clock times without dates
    double midnights_ = 0.0; // seconds of the midnights they have gone past
    double first_time_ = 0.0;
    Skipped untimed_;
    Skipped out_of_order_;
    Skipped stray_; // rows that left the log's clock while the rows after them kept to it
    std::vector<Open> open_;
    bool first_open_ = false; // the first row is open
    bool jump_open_ = false; // the last row is open: it is more than MAX_INTERPOLATION_GAP on
    bool backward_second_ = false; // the last row is open: a second row, not after the first
    int lines_of_first_dropped_ = 0;
    int last_timed_line_ = 0; // the last row with a time
    int last_kept_line_ = 0; // the last row kept
    std::size_t run_start_ = 0; // the first of the rows that share the last row's stamp
    std::size_t run_count_ = 0; // how many (0: none yet)
    double interval_ = 0.0; // the logging interval a title line states, in seconds; 0: none
    std::optional<std::pair<long, double>> start_; // rows timed from a title's start (days, clock)
    std::size_t rows_timed_ = 0; // rows so timed
};

FlightLog FlightLog::read(const std::string& path)
{
    // A folder, a device or a file beyond the size a flight log may have is
    // refused as such (common/files.h).
    return parse(read_file(path, FileKind::flight_log), path);
}

FlightLog FlightLog::parse(std::string_view text, const std::string& file)
{
    // A log saved as "Unicode" (a spreadsheet's Unicode text) or in the
    // Windows code page (a units line's `°F`) is read in UTF-8.
    const std::optional<std::string> utf8 = to_utf8(text);
    return FlightLogReader(utf8 ? std::string_view(*utf8) : text, file).read();
}

int FlightLog::find_column(std::string_view name) const
{
    for (std::size_t k = 0; k < columns_.size(); ++k) {
        // The first of several equal names wins. A column without a name is never found, not even
        // by an empty name.
        if (!columns_[k].name.empty() && same_name(columns_[k].name, name)) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

double FlightLog::cell(std::size_t row, std::size_t column) const
{
    const std::size_t start = row_starts_[row];
    const std::size_t end = row + 1 < row_starts_.size() ? row_starts_[row + 1] : cells_.size();
    return column < end - start ? cells_[start + column] : NaN;
}

std::string FlightLog::clock_text(double t) const { return format_clock(start_clock_ + t); }

} // namespace velko::replay
