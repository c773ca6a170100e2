// A flight log flown on a host.
#include "script/flight_replay.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "replay/flight_log.h"
#include "replay/log_mapping.h"
#include "replay/log_summary.h"
#include "replay/replay.h"

namespace velko {

FlightReplay::FlightReplay(const std::string& log_path, const std::string& mapping_path) : log_path_(log_path)
{
    // The log and the mapping are locals of this constructor, so the replay and the summary must
    // not refer to them once it returns.
    const replay::FlightLog log = replay::FlightLog::read(log_path);
    std::optional<replay::LogMapping> file;
    if (!mapping_path.empty()) {
        file = replay::LogMapping::read(mapping_path);
    }
    // A null pointer tells mapping_for that no mapping file was given.
    const replay::LogMapping mapping = replay::mapping_for(log, file ? &*file : nullptr);
    replay_ = std::make_unique<replay::Replay>(log, mapping);
    summary_ = std::make_unique<replay::LogSummary>(replay::summarize(log, mapping, *replay_));
    // This comes last because restart reads the duration and builds its timeline from replay_.
    restart(0.0);
}

// These are defaulted here and not in the header, where the replay types are only declared:
// unique_ptr needs the complete type to delete what it owns.
FlightReplay::~FlightReplay() = default;
FlightReplay::FlightReplay(FlightReplay&&) noexcept = default;
FlightReplay& FlightReplay::operator=(FlightReplay&&) noexcept = default;

const std::vector<std::string>& FlightReplay::warnings() const { return replay_->warnings(); }

double FlightReplay::duration() const { return replay_->duration(); }

double FlightReplay::time() const
{
    // The time is counted in whole updates and not summed up, so no rounding error builds up: 36
    // updates are exactly 2 seconds. With a timeline, `p` is played time and is mapped to log
    // time; without one it is simply added to base_.
    const double p = double(played_) / UPDATES_PER_SECOND;
    double stretch = 0.0;
    return std::clamp(timeline_ ? timeline_->at(p, stretch) : base_ + p, 0.0, duration());
}

void FlightReplay::restart(double t)
{
    // base_ must be held within the log first, as the timeline below starts from it. A null
    // timeline_ is what tells time() and updates_left() that gaps are played in full.
    base_ = std::clamp(t, 0.0, duration());
    played_ = 0;
    timeline_.reset();
    if (!keep_gaps_) {
        timeline_ = std::make_unique<replay::PlayedTime>(*replay_, base_, duration(), 1.0 / UPDATES_PER_SECOND, false);
    }
}

void FlightReplay::keep_gaps(bool keep)
{
    // The flag is set first because restart reads it. time() still answers from the old timeline,
    // as it goes by timeline_ and not by the flag, so the replay goes on from where it stands.
    keep_gaps_ = keep;
    restart(time());
}

replay::PlayedTime FlightReplay::played_time(double from, double to, double step, bool keep_gaps) const
{
    return replay::PlayedTime(*replay_, from, to, step, keep_gaps);
}

std::string FlightReplay::clock_text() const { return replay_->clock_text(time()); }

// The log's value, marked when the log does not give it there.
void FlightReplay::set(Host& host, const replay::HostValue& value)
{
    host.set_variable(value.token, value.value);
    if (!value.data) {
        host.mark_no_data(value.token);
    }
}

void FlightReplay::start(Host& host, double t)
{
    // The order matters: the start values go in first so that the log's own values at `t` replace
    // them where both exist, and the variables the log lacks are marked last, after all values are
    // set.
    for (const replay::HostValue& value : replay_->initial()) {
        host.set_variable(value.token, value.value);
    }
    seek(host, t);
    for (const replay::Variable* variable : replay_->absent()) {
        host.mark_no_data(variable->token);
    }
}

void FlightReplay::seek(Host& host, double t)
{
    restart(t);
    for (const replay::HostValue& value : replay_->values_at(base_)) {
        set(host, value);
    }
}

uint64_t FlightReplay::updates_left() const
{
    const double length = timeline_ ? timeline_->length() : duration() - base_;
    // The small subtraction keeps rounding noise from adding an update: 10 s is 180 updates even
    // if the product comes out a hair above 180. A real remainder still counts, so 10.02 s
    // (180.36) needs 181.
    const auto all = uint64_t(std::max(0.0, std::ceil(length * UPDATES_PER_SECOND - 1e-9)));
    // play() may run past the end, and the unsigned difference would then wrap to a huge number.
    return all > played_ ? all - played_ : 0;
}

void FlightReplay::play(Host& host, uint64_t updates)
{
    std::vector<replay::HostValue> values;
    for (uint64_t i = 0; i < updates; ++i) {
        // The count moves before the values are read, so the first update after a seek shows base_
        // + 1/18 s and not the values seek has already set.
        ++played_;
        replay_->values_at(time(), values);
        for (const replay::HostValue& value : values) {
            set(host, value);
        }
        host.update(1);
    }
}

} // namespace velko
