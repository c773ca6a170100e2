// A flight log played on the panel: from a log and its mapping, the host
// values at any time t, seconds from the log's first row. Between rows the
// values are interpolated (the host updates 18 times a second, the log about
// once): readings linearly, angles (heading, bank) the short way round,
// switches step at their row, the clock second follows the log's clock.
// Across a gap of more than MAX_INTERPOLATION_GAP seconds without rows the
// values before it are held; each gap is warned of once. Before a column's
// first value the variable reads that first value.
//
// Each value says whether the log gives it at t: not before the column's
// first value, nor more than MAX_HELD_SECONDS after its last one (a gap
// between rows, or cells left empty). The variables the log never gives
// (no column, a column empty all flight) are absent(): a frame shows them
// without data, and one warning names them.
//
// A replay keeps what it needs of the log: the log and the mapping may go
// once it is made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "replay/flight_log.h"
#include "replay/log_mapping.h"
#include "replay/variables.h"

namespace velko::replay {

constexpr double MAX_INTERPOLATION_GAP = 5.0; // seconds between rows beyond which values are held
// Seconds a column's last value stands for it: past them the variable has no data.
constexpr double MAX_HELD_SECONDS = 60.0;

// Most frames a replay draws: a video of 15 h 25 min at 18 frames a second,
// the whole of a 138 h log in pictures at 2 a second of log.
constexpr std::uint64_t MAX_REPLAY_FRAMES = 1'000'000;

// The frames of a replay from `from` to `to` (seconds into the log), `fps`
// frames a second of output at `speed` seconds of log a second: one at
// `from`, then one every speed / fps seconds of log up to `to`. Counted in
// doubles (a tiny speed makes more than an integer holds); none when they
// are more than MAX_REPLAY_FRAMES.
std::optional<std::uint64_t> frame_count(double from, double to, double fps, double speed);

// A gap between rows longer than this (seconds) is passed over by the
// frames of a replay: a frame shows the gap's start and the next the row
// after it, the clock jumping, unless the gaps are kept.
constexpr double MAX_PLAYED_GAP = 60.0;

struct HostValue {
    const Variable* variable;
    std::uint32_t token;
    double value; // host units
    bool data; // the log gives it at that time (false: held, or before the first value)
};

// What drives a variable in a replay: the columns and the unit each is
// read in, or the log's clock, or the rows themselves (power from rows).
struct Binding {
    const Variable* variable;
    enum class From { columns, clock, rows } from;
    std::vector<std::string> columns; // as the header names them
    std::vector<std::string> units; // the unit each column is read in ("" for a switch's raw level)
    bool capacity_assumed; // a tank in a volume with the built-in capacity, the log giving none
};

class Replay {
public:
    // Binds the mapping to the log's columns. A mapping file's entry naming
    // a column the log lacks throws velko::Error "MAPPING:LINE: ...", status 2.
    Replay(const FlightLog& log, const LogMapping& mapping);

    // The last row's time, seconds from the first.
    double duration() const { return times_.empty() ? 0.0 : times_.back(); }

    // The values to set once before the replay starts (the mapping's initial ones).
    const std::vector<HostValue>& initial() const { return initial_; }

    // The driven variables' host values at t (held within 0 .. duration()),
    // in the mapping's order. The second form reuses `out`.
    std::vector<HostValue> values_at(double t) const;
    void values_at(double t, std::vector<HostValue>& out) const;

    // The variables the log drives, in the order values_at gives them.
    std::vector<const Variable*> driven() const;

    // The readings (needles, counters, lamps' pressures) the log gives no
    // value for at any time, in the table's order.
    const std::vector<const Variable*>& absent() const { return absent_; }

    // "FILE:LINE: warning: ..." of the log and of the replay: rows skipped,
    // cells that are not numbers (once a column), gaps, columns that drive
    // nothing (plain logs), built-in columns the log lacks.
    const std::vector<std::string>& warnings() const { return warnings_; }

    // What drives each variable the replay sets as it plays, in the order
    // values_at gives them.
    const std::vector<Binding>& bindings() const { return bindings_; }

    // What the replay takes as given where the log is silent ("no
    // electrical column ...: the battery and alternator are taken as on
    // while the log has rows"; a tank's capacity the log does not give);
    // each is among the warnings too.
    const std::vector<std::string>& assumptions() const { return assumptions_; }

    // The log's clock at t, "hh:mm:ss".
    std::string clock_text(double t) const;

    // The rows' times, seconds from the first.
    const std::vector<double>& times() const { return times_; }

private:
    enum class Blend { linear, angle, step, clock };

    struct Series {
        const Variable* variable;
        Blend blend;
        bool from_clock; // the log's clock itself, not a column
        std::vector<double> values; // dial units, one a row
        // The time of the column's latest value at or before each row (NaN
        // before the first); empty: a value at every time (the clock, power from rows).
        std::vector<double> seen;
    };

    double dial_value(const Series& series, std::size_t row, double fraction, double t) const;
    void assume_capacity(const FlightLog& log);
    void power_from_rows(const FlightLog& log, const LogMapping& mapping);
    void find_absent(const FlightLog& log);

    std::vector<double> times_;
    std::vector<Series> series_;
    std::vector<HostValue> initial_;
    std::vector<std::string> warnings_;
    std::vector<std::string> assumptions_;
    std::vector<Binding> bindings_;
    std::vector<const Variable*> absent_;
    double start_clock_ = 0.0;
};

// The log's time from `from` to `to` as frames play it: each gap between
// rows longer than MAX_PLAYED_GAP passed over (not when `keep_gaps`), so a
// log with a day between two flights plays as the two flights.
class PlayedTime {
public:
    // `step`: the log's seconds from one frame to the next; a gap passed
    // over takes one step, so that a frame shows its start and the next
    // the row after it.
    PlayedTime(const Replay& replay, double from, double to, double step, bool keep_gaps);

    // Seconds of log played: to - from less the gaps passed over.
    double length() const { return length_; }
    // The log's time p seconds into the played time, and where the stretch
    // without a gap passed over that it lies in begins.
    double at(double p, double& stretch) const;

private:
    double from_;
    double length_;
    std::vector<std::pair<double, double>> passed_; // the gaps passed over, start and end, within from .. to
};

} // namespace velko::replay
