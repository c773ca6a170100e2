// The reader of the two formats: the lines before the header, the header
// and its time columns, the rows timed and their cells as numbers.
#include "replay/flight_log.h"

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>
#include <charconv>
#include <cmath>
#include <limits>

#include "common/encoding.h"
#include "common/error.h"
#include "common/files.h"
#include "common/text.h"
#include "replay/csv_lines.h"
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
        // the last other one, the units line), and perhaps a few title
        // lines (an export's name and date), passed over.
        LineCursor lines(text_);
        Line line{};
        std::vector<std::pair<std::string, std::string>> airframe_info;
        std::optional<Line> units;
        std::optional<Line> first_title;
        int titles = 0;
        bool header = false;
        while (!header && lines.next(line)) {
            if (blank(line.text)) {
                continue;
            }
            if (trimmed(line.text, WHITE_SPACE).front() == '#') {
                if (!read_airframe_info(line, airframe_info)) {
                    units = line;
                }
                continue;
            }
            header = names_a_header(line);
            if (!header) {
                first_title = first_title.value_or(line);
                if (++titles > MAX_TITLE_LINES) {
                    break;
                }
            }
        }
        if (!header && !first_title) {
            fail(not_a_log("it has only comment lines, no header of column names"));
        }
        read_header(header ? line : *first_title); // without a header, refuses the file at the first line
        if (titles > 0) {
            log_.warnings_.push_back(log_.file_ + ":" + std::to_string(first_title->number) + ": warning: " +
                                     std::to_string(titles) + (titles == 1 ? " line" : " lines") +
                                     " before the header (line " + std::to_string(line.number) +
                                     ") name no time column: passed over");
        }
        if (log_.format_ == LogFormat::avionics) {
            log_.airframe_info_ = std::move(airframe_info);
            if (units) {
                read_units(*units);
            }
        }
        while (lines.next(line)) {
            if (!blank(line.text) && trimmed(line.text, WHITE_SPACE).front() != '#') {
                read_row(line);
            }
        }
        settle_open();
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

    // Whether the line's cells name the columns a header has.
    bool names_a_header(const Line& line)
    {
        splitter_.set_separator(separator_of(line.text));
        return time_columns_of(splitter_.split(line.text)).time >= 0;
    }

    void read_header(const Line& line)
    {
        log_.header_line_ = line.number;
        separator_ = separator_of(line.text);
        splitter_.set_separator(separator_);
        const std::vector<std::string> names = splitter_.split(line.text);
        if (names.size() > MAX_LOG_COLUMNS) {
            throw Error(log_.file_, line.number, "the header has more than " + std::to_string(MAX_LOG_COLUMNS) +
                            " columns; a flight log has a few hundred at most", Error::BAD_INPUT);
        }
        for (const std::string& name : names) {
            log_.columns_.push_back({name, "", 0, 0, ""});
        }
        const TimeColumns found = time_columns_of(names);
        date_column_ = found.date;
        time_column_ = found.time;
        if (found.format == LogFormat::avionics) {
            log_.format_ = LogFormat::avionics;
            log_.time_columns_ = {date_column_, time_column_};
            return;
        }
        // Plain: each name may carry its unit.
        for (LogColumn& column : log_.columns_) {
            std::tie(column.name, column.unit) = name_and_unit(column.name);
        }
        if (time_column_ < 0) {
            fail(not_a_log("its header (line " + std::to_string(line.number) + ") has neither `" + std::string(DATE_COLUMN) +
                           "` and `" + std::string(TIME_COLUMN) + "` columns nor a `" + std::string(PLAIN_TIME_COLUMN) +
                           "` column"));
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

    // The units line: a unit a column, the first after its `#`.
    void read_units(const Line& line)
    {
        const std::vector<std::string>& units = splitter_.split(line.text);
        for (std::size_t k = 0; k < units.size() && k < log_.columns_.size(); ++k) {
            std::string_view unit = trimmed(units[k], WHITE_SPACE);
            if (k == 0 && !unit.empty() && unit.front() == '#') {
                unit = trimmed(unit.substr(1), WHITE_SPACE);
            }
            log_.columns_[k].unit = std::string(unit);
        }
    }

    // The row's time in seconds (avionics: since 1970), or NaN.
    double row_time(const std::vector<std::string>& fields, double& clock)
    {
        const auto field = [&](int column) -> std::string_view {
            return column >= 0 && static_cast<std::size_t>(column) < fields.size() ? std::string_view(fields[column]) : "";
        };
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

    void read_row(const Line& line)
    {
        const std::vector<std::string>& fields = splitter_.split(line.text);
        double clock = 0.0;
        const double time = row_time(fields, clock);
        if (std::isnan(time)) {
            skip(untimed_, line.number);
            return;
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
            if (time > jumped) {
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

    void push_row(const Line& line, const std::vector<std::string>& fields, double time, double clock)
    {
        log_.times_.push_back(time - first_time_);
        log_.lines_.push_back(line.number);
        log_.row_starts_.push_back(log_.cells_.size());
        Open open{line.number, time, clock, {}};
        // The cells the row has: the header's columns beyond them are empty.
        for (std::size_t k = 0; k < log_.columns_.size() && k < fields.size(); ++k) {
            bool bad = false;
            const std::string_view text = fields[k];
            log_.cells_.push_back(parse_cell(number_text(text), bad));
            if (bad) {
                open.bad.emplace_back(k, std::string(trimmed(text, WHITE_SPACE)));
            }
        }
        open_.push_back(std::move(open));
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
            message += " (and " + std::to_string(skipped.count - 1) + " more after it)";
        }
        log_.warnings_.push_back(message);
    }

    std::string_view text_;
    FlightLog log_;
    FieldSplitter splitter_;
    char separator_ = ',';
    std::string number_scratch_;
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
