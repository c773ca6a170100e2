// The replay timeline: the mapping bound to the log, series of dial values a
// row, interpolated at any time.
#include "replay/replay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "common/error.h"
#include "common/suggest.h"
#include "common/text.h"
#include "replay/cell_rule.h"
#include "replay/log_times.h"

namespace velko::replay {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double FULL_TURN = 360.0;
constexpr double CLOCK_WRAP = 60.0;

std::string list_of(const std::vector<std::string>& names)
{
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        out += (i == 0 ? "" : ", ") + quoted_word(names[i], "`");
    }
    return out;
}

// Makes one column's cells the variable's dial values, row by row; an empty
// or bad cell takes the value before it.
class Binder {
public:
    // Keeps references only: the log, the mapping and the warnings list must outlive the binder.
    // The list is the replay's own, so what binding finds is added behind the log's warnings.
    Binder(const FlightLog& log, const LogMapping& mapping, std::vector<std::string>& warnings)
        : log_(log), mapping_(mapping), warnings_(warnings)
    {
    }

    // The entry's dial values, one a row; empty when it drives nothing.
    // `seen`: for each row the time of the latest row at or before it where
    // the columns give a value (NaN before the first).
    std::vector<double> bind(const MappingEntry& entry, std::vector<double>& seen)
    {
        std::vector<std::vector<double>> columns;
        // A sum needs a cell in every column, so its rows start as given and are and-ed; for other
        // sources one cell is enough, so they start as not given and are or-ed.
        std::vector<char> given(log_.rows(), entry.source == Source::sum ? 1 : 0);
        std::vector<std::string> missing;
        // These two describe only the entry being bound, so the caller must read units() and
        // capacity_assumed() before it binds the next.
        units_.clear();
        capacity_assumed_ = false;
        for (const std::string& name : entry.columns) {
            const int column = log_.find_column(name);
            if (column < 0) {
                // An entry with a line comes from the mapping file, where an unknown column is an
                // error that stops the replay. Other entries may name columns that this log does
                // not have.
                if (entry.line > 0) {
                    std::vector<std::string> known;
                    for (const LogColumn& c : log_.columns()) {
                        known.push_back(c.name);
                    }
                    throw Error(mapping_.file(), entry.line,
                                "no column " + quoted_word(name, "`") + " in " + log_.file() +
                                    did_you_mean_among(name, known, "its columns", "`"),
                                Error::BAD_INPUT);
                }
                missing.push_back(name);
                continue;
            }
            // Marked before the cells are looked at, so a column that turns out to have no values
            // is not also reported as driving no variable.
            used_.insert(column);
            columns.push_back(column_values(entry, static_cast<std::size_t>(column)));
            for (std::size_t row = 0; row < log_.rows(); ++row) {
                // Looks at the raw cell, because column_values has already filled its gaps with
                // held values and would hide which rows really have data.
                const bool cell = !std::isnan(log_.cell(row, static_cast<std::size_t>(column)));
                given[row] = entry.source == Source::sum ? (given[row] && cell) : (given[row] || cell);
            }
        }
        if (columns.empty()) {
            return {}; // named among the variables without data
        }
        seen.assign(log_.rows(), NaN);
        for (std::size_t row = 0; row < log_.rows(); ++row) {
            // Carries the time of the last given row forward: with rows at 0, 1, 2 and 3 s and a
            // cell only at 1 s, this gives NaN, 1, 1, 1.
            seen[row] = given[row] ? log_.times()[row] : row > 0 ? seen[row - 1] : NaN;
        }
        std::vector<double> values = combine(entry, columns);
        // The switch levels are applied after the columns are combined, so a switch fed by several
        // is judged by their sum or maximum and not one by one. NaN has to stay NaN for the search
        // for the first value below.
        if (is_switch(*entry.variable)) {
            for (double& v : values) {
                v = std::isnan(v) ? v : (switch_on(entry, v) ? 1.0 : 0.0);
            }
        }
        // Before the first value: the first value.
        const auto first = std::find_if(values.begin(), values.end(), [](double v) { return !std::isnan(v); });
        // The warning points to the mapping file's line when the entry has one, else to the log's
        // header. The empty result makes the caller create no series, as for a column that is not
        // there.
        if (first == values.end()) {
            warn(entry.line > 0 ? entry.line : log_.header_line(),
                 list_of(entry.columns) + " has no values; " + std::string(entry.variable->name) + " is not replayed",
                 entry.line > 0 ? mapping_.file() : log_.file());
            return {};
        }
        // Only the dial values are filled in; `seen` stays NaN for rows before any data, so
        // values_at still marks them as without data.
        std::fill(values.begin(), first, *first);
        return values;
    }

    // The units the columns of the last entry bound are read in, and
    // whether it took the built-in tank capacity for a volume.
    const std::vector<std::string>& units() const { return units_; }
    bool capacity_assumed() const { return capacity_assumed_; }

    // Plain logs: every column that is neither the time (or its date) nor used.
    void warn_unused()
    {
        // Complete only after every entry has been bound, since binding is what fills used_.
        const std::vector<int>& times = log_.time_columns();
        for (std::size_t k = 0; k < log_.columns().size(); ++k) {
            const bool time = std::find(times.begin(), times.end(), static_cast<int>(k)) != times.end();
            if (!time && used_.count(static_cast<int>(k)) == 0 && !log_.columns()[k].name.empty()) {
                warn(log_.header_line(),
                     "column " + quoted_word(log_.columns()[k].name, "`") + " drives no variable; it is not replayed");
            }
        }
    }

private:
    void warn(int line, const std::string& message, const std::string& file = {})
    {
        warnings_.push_back((file.empty() ? log_.file() : file) + ":" + std::to_string(line) + ": warning: " + message);
    }

    // Converts one column by the entry's rule and holds the last value through empty cells: 5,
    // empty, 7 becomes 5, 5, 7 in dial values. Rows before the first value stay NaN, which bind
    // fills after combining.
    std::vector<double> column_values(const MappingEntry& entry, std::size_t column)
    {
        const LogColumn& info = log_.columns()[column];
        warn_bad_cells(info);
        std::string warning;
        const CellRule rule(entry, info.name, info.unit, mapping_.file(), warning);
        // Adds one unit for each column found, "" where the rule has none, in the same order as
        // the column names the constructor puts into the binding.
        units_.emplace_back(rule.unit() != nullptr ? rule.unit()->name : "");
        // Only an entry without a line in the mapping file counts as assumed, and one such column
        // is enough to mark the whole entry.
        capacity_assumed_ = capacity_assumed_ || (rule.from_volume() && entry.line == 0);
        if (!warning.empty()) {
            warn(log_.header_line(), warning);
        }
        std::vector<double> values(log_.rows(), NaN);
        double held = NaN;
        for (std::size_t row = 0; row < log_.rows(); ++row) {
            const double cell = log_.cell(row, column);
            if (!std::isnan(cell)) {
                held = rule.dial_value(cell);
            }
            values[row] = held;
        }
        return values;
    }

    // The set of names makes a column that feeds several variables warn only once.
    void warn_bad_cells(const LogColumn& column)
    {
        if (column.bad_cells == 0 || !bad_warned_.insert(column.name).second) {
            return;
        }
        std::string message = "column " + quoted_word(column.name, "`") + ": " +
                              quoted_word(column.first_bad_text, "`") + " is not a number; the value before it is held";
        if (column.bad_cells > 1) {
            message += " (" + std::to_string(column.bad_cells) + " such cells)";
        }
        warn(column.first_bad_line, message);
    }

    // One column passes through as it is, whatever the source says. With several, each has already
    // been held on its own, so a row's sum may add a fresh value to an older one.
    static std::vector<double> combine(const MappingEntry& entry, const std::vector<std::vector<double>>& columns)
    {
        if (columns.size() == 1) {
            return columns[0];
        }
        std::vector<double> out(columns[0].size(), NaN);
        std::vector<double> cells(columns.size());
        for (std::size_t row = 0; row < out.size(); ++row) {
            for (std::size_t k = 0; k < columns.size(); ++k) {
                cells[k] = columns[k][row];
            }
            out[row] = combine_cells(entry.source, cells);
        }
        return out;
    }

    const FlightLog& log_;
    const LogMapping& mapping_;
    std::vector<std::string>& warnings_;
    // Column indexes that some entry has bound; it grows over the whole life of the binder, unlike
    // units_.
    std::set<int> used_;
    std::set<std::string> bad_warned_;
    std::vector<std::string> units_;
    bool capacity_assumed_ = false;
};

} // namespace

// The order matters: the initial settings and the series must be complete before power_from_rows
// and find_absent look through them, and assume_capacity reads the finished bindings. Warnings are
// reported in the order of these steps.
Replay::Replay(const FlightLog& log, const LogMapping& mapping)
    : times_(log.times()), warnings_(log.warnings()), start_clock_(log.start_clock())
{
    for (const InitialSetting& setting : mapping.initial()) {
        // The last field marks the value as having data, as in the values that values_at gives
        // out.
        initial_.push_back({setting.variable, setting.variable->token, setting.host, true});
    }
    Binder binder(log, mapping, warnings_);
    for (const MappingEntry& entry : mapping.entries()) {
        const Variable* variable = entry.variable;
        const Blend blend = variable->kind == VariableKind::clock   ? Blend::clock
                            : variable->kind == VariableKind::angle ? Blend::angle
                            : variable->kind == VariableKind::choice ? Blend::step
                                                                     : Blend::linear;
        if (entry.source == Source::none) {
            continue;
        }
        // A clock series carries no values of its own: dial_value works them out from the start
        // clock, so the clock needs no column bound to it.
        if (entry.source == Source::clock) {
            series_.push_back({variable, blend, true, {}, {}});
            bindings_.push_back({variable, Binding::From::clock, {}, {}, false});
            continue;
        }
        std::vector<double> seen;
        std::vector<double> values = binder.bind(entry, seen);
        // Adding a series only for a non-empty result ensures that every series not run by the
        // clock has one value for each row, which dial_value relies on when it indexes by row.
        if (!values.empty()) {
            series_.push_back({variable, blend, false, std::move(values), std::move(seen)});
            std::vector<std::string> columns;
            // Records the names as the header spells them, and skips those the log does not have;
            // the summary compares them exactly with the header to find unused columns.
            for (const std::string& name : entry.columns) {
                if (const int k = log.find_column(name); k >= 0) {
                    columns.push_back(log.columns()[static_cast<std::size_t>(k)].name);
                }
            }
            bindings_.push_back({variable, Binding::From::columns, std::move(columns), binder.units(),
                                 binder.capacity_assumed()});
        }
    }
    assume_capacity(log);
    if (log.format() == LogFormat::plain) {
        binder.warn_unused();
    }
    for (std::size_t row = 1; row < times_.size(); ++row) {
        const double gap = times_[row] - times_[row - 1];
        // The same limit makes values_at hold the row before a gap instead of blending across it,
        // so this warning names each stretch where that happens.
        if (gap > MAX_INTERPOLATION_GAP) {
            // The clock wraps at a day: a longer gap says how many midnights it spans.
            const double days = std::floor((start_clock_ + times_[row]) / SECONDS_PER_DAY) -
                                std::floor((start_clock_ + times_[row - 1]) / SECONDS_PER_DAY);
            // The count comes from the day each row falls on, not from the length of the gap: with
            // a start clock of 86000, rows at 300 and 500 s lie on days 0 and 1, which reads "the
            // next day".
            const std::string later = days == 0.0   ? ""
                                      : days == 1.0 ? " the next day"
                                                    : " " + format_number(days) + " days later";
            warnings_.push_back(log.file() + ":" + std::to_string(log.line(row)) + ": warning: no rows for " +
                                format_number(gap) + " s, from " + log.clock_text(times_[row - 1]) + " to " +
                                log.clock_text(times_[row]) + later + "; the values before the gap are held");
        }
    }
    power_from_rows(log, mapping);
    find_absent(log);
}

// A row means the recorder had power. With nothing electrical given (no
// series for the battery or the alternator, neither named by the mapping
// file nor set at the start), both are on while the log has rows.
void Replay::power_from_rows(const FlightLog& log, const LogMapping& mapping)
{
    const auto electrical = [](const Variable* v) { return v->name == "battery" || v->name == "alternator"; };
    for (const Series& series : series_) {
        if (electrical(series.variable)) {
            return;
        }
    }
    for (const MappingEntry& entry : mapping.entries()) {
        // An entry from the mapping file counts even if it gives no source or its column has no
        // values, so a user's word on either switch turns the assumption off.
        if (electrical(entry.variable) && entry.line > 0) {
            return;
        }
    }
    for (const HostValue& value : initial_) {
        if (electrical(value.variable)) {
            return;
        }
    }
    // Without rows there is nothing to show that the power was on, so nothing is assumed.
    if (times_.empty()) {
        return;
    }
    // Both names must stay in the variable table, because the pointers found here are followed
    // later without a check. The missing `seen` times mean the values always count as data.
    for (const char* name : {"battery", "alternator"}) {
        series_.push_back(
            {find_variable(std::string_view(name)), Blend::step, false, std::vector<double>(times_.size(), 1.0), {}});
        bindings_.push_back({series_.back().variable, Binding::From::rows, {}, {}, false});
    }
    const std::string assumption = "no electrical column (bus voltage, battery or alternator switch): the battery "
                                   "and alternator are taken as on while the log has rows";
    // The same words go into the assumptions, which the summary lists on their own, and with file
    // and line into the warnings.
    assumptions_.push_back(assumption);
    warnings_.push_back(log.file() + ":" + std::to_string(log.header_line()) + ": warning: " + assumption);
}

// The tanks logged as a volume with no capacity given but the built-in one,
// named in one assumption.
void Replay::assume_capacity(const FlightLog& log)
{
    std::vector<std::string> names;
    // Reads the flags that binding left, so it has to run after all entries are bound; one message
    // then covers all such tanks.
    for (const Binding& binding : bindings_) {
        if (binding.capacity_assumed) {
            names.emplace_back(binding.variable->name);
            std::replace(names.back().begin(), names.back().end(), '_', ' ');
        }
    }
    if (names.empty()) {
        return;
    }
    std::string tanks;
    for (std::size_t k = 0; k < names.size(); ++k) {
        // Puts " and " before the last name and commas before those in between: "a, b and c", or
        // "a and b" for two.
        tanks += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
    }
    const std::string assumption = "no tank capacity in the log: the " + tanks + " taken as " +
                                   format_number(BUILTIN_TANK_CAPACITY_GAL) +
                                   " gal full (a mapping file's `capacity` gives the real one)";
    assumptions_.push_back(assumption);
    warnings_.push_back(log.file() + ":" + std::to_string(log.header_line()) + ": warning: " + assumption);
}

// Every reading no series drives nor the start sets, named in one warning.
void Replay::find_absent(const FlightLog& log)
{
    std::string names;
    for (const Variable& variable : variables()) {
        // Only dial readings and angles can lack data; a switch or the like that the log does not
        // give simply keeps its position.
        if (variable.kind != VariableKind::reading && variable.kind != VariableKind::angle) {
            continue;
        }
        const auto drives = [&](const Series& s) { return s.variable == &variable; };
        const auto sets = [&](const HostValue& v) { return v.variable == &variable; };
        // A column without any values made no series, so its variable is named here too, besides
        // the warning from binding.
        if (std::any_of(series_.begin(), series_.end(), drives) ||
            std::any_of(initial_.begin(), initial_.end(), sets)) {
            continue;
        }
        absent_.push_back(&variable);
        std::string name(variable.name);
        std::replace(name.begin(), name.end(), '_', ' ');
        names += (names.empty() ? "" : ", ") + name;
    }
    if (!names.empty()) {
        warnings_.push_back(log.file() + ":" + std::to_string(log.header_line()) + ": warning: no data: " + names);
    }
}

// A fraction above 0 needs a row after this one; values_at keeps to that by leaving it at 0 on the
// last row. The clock is answered first because its series has no values to index.
double Replay::dial_value(const Series& series, std::size_t row, double fraction, double t) const
{
    if (series.from_clock) {
        return start_clock_ + t;
    }
    const double a = series.values[row];
    if (fraction == 0.0 || series.blend == Blend::step) {
        return a;
    }
    const double b = series.values[row + 1];
    if (series.blend == Blend::angle) {
        // Turns the shorter way round: from 350 to 10 the remainder is 20, not -340, so halfway
        // gives 360. The result may leave the dial's range, which is why values_at puts angles
        // through on_circle.
        return a + std::remainder(b - a, FULL_TURN) * fraction;
    }
    return a + (b - a) * fraction;
}

// Replaces what is in `out` with one value for each series, in the order driven() names them.
// Taking the list from the caller lets its storage be used again from frame to frame.
void Replay::values_at(double t, std::vector<HostValue>& out) const
{
    out.clear();
    if (times_.empty()) {
        return;
    }
    // clamp would pass a NaN on, so it becomes the start. Within the log's span at least the first
    // row lies at or before t, so the search below cannot step back past it.
    t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, duration());
    // The row at or before t, and how far t is on to the next.
    const std::size_t row = static_cast<std::size_t>(std::upper_bound(times_.begin(), times_.end(), t) - times_.begin()) - 1;
    double fraction = 0.0;
    if (row + 1 < times_.size()) {
        const double gap = times_[row + 1] - times_[row];
        // Across a long gap the values stay at the row before it and jump at the next one. The
        // next row is strictly later than t, even where several rows share a time, so the division
        // never meets a gap of zero.
        fraction = gap > MAX_INTERPOLATION_GAP ? 0.0 : (t - times_[row]) / gap;
    }
    for (const Series& series : series_) {
        const Variable& variable = *series.variable;
        double dial = dial_value(series, row, fraction, t);
        if (series.blend == Blend::angle) {
            dial = on_circle(dial, variable.min);
        } else if (series.blend == Blend::clock) {
            // Leaves whole seconds within the minute: 3725.4 goes down to 3725, less 60 times 62,
            // which is 5. Rounding down first makes the value move once a second instead of
            // gliding.
            dial = std::floor(dial) - CLOCK_WRAP * std::floor(std::floor(dial) / CLOCK_WRAP);
        }
        // A held value goes out with data set to false once it is older than MAX_HELD_SECONDS, so
        // a long gap loses its data mark while the values stand still. Series without `seen`
        // times, the clock and the power taken from rows, always have data.
        const bool data = series.seen.empty() || (!std::isnan(series.seen[row]) && t - series.seen[row] <= MAX_HELD_SECONDS);
        // Step values are already what the host expects; the others are converted from dial units.
        out.push_back({&variable, variable.token, series.blend == Blend::step ? dial : to_host(variable, dial), data});
    }
}

std::vector<HostValue> Replay::values_at(double t) const
{
    std::vector<HostValue> out;
    values_at(t, out);
    return out;
}

std::vector<const Variable*> Replay::driven() const
{
    std::vector<const Variable*> out;
    for (const Series& series : series_) {
        out.push_back(series.variable);
    }
    return out;
}

std::optional<std::uint64_t> frame_count(double from, double to, double fps, double speed)
{
    // A whisker over: 10 s at 2 frames a second and speed 0.1 are 200 steps, not 199.99999999999997.
    const double steps = std::floor((to - from) * fps / speed + 1e-9);
    // Tested before the conversion, since a double beyond the integer's range has no defined
    // result. The negated form also refuses a NaN, such as 0 / 0 from an empty span at speed 0.
    if (!(steps < double(MAX_REPLAY_FRAMES))) {
        return std::nullopt;
    }
    // One more than the steps, because both ends get a frame: 10 s at 2 frames a second and speed
    // 1 are 20 steps and 21 frames.
    return std::uint64_t(steps) + 1;
}

PlayedTime::PlayedTime(const Replay& replay, double from, double to, double step, bool keep_gaps)
    : from_(from), length_(to - from)
{
    const std::vector<double>& times = replay.times();
    // Only a gap that ends after `from` and starts before `to` can be passed over.
    const auto first = std::upper_bound(times.begin(), times.end(), from);
    // Starts at row 1 at the earliest, because each turn also reads the row before. With keep_gaps
    // the loop never runs, and the played length is simply `to` less `from`.
    for (std::size_t row = std::max<std::size_t>(1, std::size_t(first - times.begin()));
         !keep_gaps && row < times.size() && times[row - 1] < to; ++row) {
        // The gap less the step its frames take to cross it, within from .. to.
        const double start = std::max(times[row - 1], from);
        // Stopping one step short of the next row leaves a single frame's step to cross the gap.
        // For rows at 100 and 400 s and a step of 1, if that gap is long enough to pass over, 100
        // to 399 is cut.
        const double end = std::min(times[row] - step, to);
        if (times[row] - times[row - 1] > MAX_PLAYED_GAP && end > start) {
            passed_.emplace_back(start, end);
        }
    }
    for (const auto& [start, end] : passed_) {
        // What is cut comes off the length, 299 s in that example, so the length counts played
        // seconds and not log seconds.
        length_ -= end - start;
    }
}

// Turns played seconds into log time by adding every cut that lies before it. With `from` at 0 and
// 100 to 399 cut, 100 stays 100, while 101 becomes 400. `stretch` is where the unbroken run
// holding that time begins: `from` or the end of the last cut, here 399.
double PlayedTime::at(double p, double& stretch) const
{
    double t = from_ + p;
    stretch = from_;
    for (const auto& [start, end] : passed_) {
        // Stopping at the first cut not yet reached is right only because the cuts were added in
        // the order of the rows. A time exactly at a cut's start is still before it.
        if (t <= start) {
            break;
        }
        t += end - start;
        stretch = end;
    }
    return t;
}

// Takes seconds from the log's start, not a time of day; format_clock wraps the sum at midnight.
std::string Replay::clock_text(double t) const { return format_clock(start_clock_ + t); }

} // namespace velko::replay
