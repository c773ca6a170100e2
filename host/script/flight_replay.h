// A flight log flown on a host: the replay timeline of host/replay set into
// the host's variables before each update, 18 updates a second of log time.
// The script's `replay`, `play` and `seek`, `panelhost replay` and the live
// preview's player all drive one. Native builds only (the log reader's
// libraries are).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/host.h"

namespace velko {

namespace replay {
class Replay;
class PlayedTime;
struct HostValue;
struct LogSummary;
}

// Updates that bring every needle to the values it reads from anywhere on
// its dial (the slowest turn 6 degrees a second) and the gauges that read a
// value an update late up to date: a minute of host time.
constexpr uint64_t SETTLE_UPDATES = 18 * 60;

class FlightReplay {
public:
    // Reads the log and the mapping file ("": the log's built-in mapping).
    // A file that is not a flight log, a mapping that cannot be read or
    // names what the log lacks throw Error (Error::BAD_INPUT, "FILE: ..." or
    // "FILE:LINE: ...").
    explicit FlightReplay(const std::string& log_path, const std::string& mapping_path = "");
    ~FlightReplay();
    FlightReplay(FlightReplay&&) noexcept;
    FlightReplay& operator=(FlightReplay&&) noexcept;

    const std::string& log_path() const { return log_path_; }
    // "FILE:LINE: warning: ..." of the log and the mapping, each once.
    const std::vector<std::string>& warnings() const;
    // What the replay reads from the log and what it does not (replay/log_summary.h).
    const replay::LogSummary& summary() const { return *summary_; }
    double duration() const; // seconds from the first row to the last
    double time() const; // seconds from the first row: the values last set
    std::string clock_text() const; // the log's clock at time(), "hh:mm:ss"
    // The log's time from `from` to `to` as frames play it (gaps passed over
    // unless kept).
    replay::PlayedTime played_time(double from, double to, double step, bool keep_gaps) const;

    // Sets the mapping's values for the start (the tank selector, the
    // altimeter setting) and the log's values at t. A variable the log does
    // not give there is marked on the host (Host::mark_no_data) after its
    // value is set: the variables it never gives, until a value is set by
    // hand; those before their first value or past a held stretch, at each
    // update.
    void start(Host& host, double t = 0.0);
    // Sets the log's values at t (held within 0 .. duration()): no update.
    void seek(Host& host, double t);
    // Runs `updates` host updates, each after moving on 1/18 s of log time
    // and setting the log's values there: played from t, the panel ends
    // showing t + updates / 18 (the last row's values are held past the
    // end). The one rule every player steps by: 18 updates a second of log
    // time, whatever the speed it is watched at (a faster player runs more
    // of them between two of its frames), so the panel at a log time is the
    // same at every speed.
    void play(Host& host, uint64_t updates);
    // The updates play() runs from time() until it shows the last row.
    uint64_t updates_left() const;
    // Whether play() plays the gaps between rows longer than
    // replay::MAX_PLAYED_GAP (a minute) or passes over them, as a replay's
    // frames do (replay::PlayedTime, an update taking a frame's place): the
    // update that reaches a gap shows its start, and the next goes on from
    // the row after it, the clock jumping. Passed over unless kept.
    void keep_gaps(bool keep);
    // SETTLE_UPDATES updates on the values as they stand, the log's time
    // held: the needles come to what the log says at time().
    void settle(Host& host) const { host.update(SETTLE_UPDATES); }

private:
    void restart(double t); // plays on from t
    static void set(Host& host, const replay::HostValue& value);

    std::string log_path_;
    std::unique_ptr<replay::Replay> replay_;
    std::unique_ptr<replay::LogSummary> summary_;
    double base_ = 0.0; // the time of the last seek
    uint64_t played_ = 0; // updates since it
    bool keep_gaps_ = false;
    std::unique_ptr<replay::PlayedTime> timeline_; // from base_ an update's step at a time, the gaps passed over

};

} // namespace velko
