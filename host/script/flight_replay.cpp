// A flight log flown on a host.
#include "script/flight_replay.h"

#include <algorithm>

#include "replay/flight_log.h"
#include "replay/log_mapping.h"
#include "replay/replay.h"

namespace velko {

FlightReplay::FlightReplay(const std::string& log_path, const std::string& mapping_path) : log_path_(log_path)
{
    const replay::FlightLog log = replay::FlightLog::read(log_path);
    if (mapping_path.empty()) {
        replay_ = std::make_unique<replay::Replay>(log, replay::mapping_for(log));
    } else {
        const replay::LogMapping file = replay::LogMapping::read(mapping_path);
        replay_ = std::make_unique<replay::Replay>(log, replay::mapping_for(log, &file));
    }
}

FlightReplay::~FlightReplay() = default;
FlightReplay::FlightReplay(FlightReplay&&) noexcept = default;
FlightReplay& FlightReplay::operator=(FlightReplay&&) noexcept = default;

const std::vector<std::string>& FlightReplay::warnings() const { return replay_->warnings(); }

double FlightReplay::duration() const { return replay_->duration(); }

double FlightReplay::time() const
{
    return std::clamp(base_ + double(played_) * speed_ / UPDATES_PER_SECOND, 0.0, duration());
}

replay::PlayedTime FlightReplay::played_time(double from, double to, double step, bool keep_gaps) const
{
    return replay::PlayedTime(*replay_, from, to, step, keep_gaps);
}

std::string FlightReplay::clock_text() const { return replay_->clock_text(time()); }

void FlightReplay::start(Host& host, double t)
{
    for (const replay::HostValue& value : replay_->initial()) {
        host.set_variable(value.token, value.value);
    }
    seek(host, t);
}

void FlightReplay::seek(Host& host, double t)
{
    base_ = std::clamp(t, 0.0, duration());
    played_ = 0;
    for (const replay::HostValue& value : replay_->values_at(base_)) {
        host.set_variable(value.token, value.value);
    }
}

void FlightReplay::play(Host& host, uint64_t updates, double speed)
{
    if (speed != speed_) {
        base_ = time();
        played_ = 0;
        speed_ = speed;
    }
    std::vector<replay::HostValue> values;
    for (uint64_t i = 0; i < updates; ++i) {
        ++played_;
        replay_->values_at(time(), values);
        for (const replay::HostValue& value : values) {
            host.set_variable(value.token, value.value);
        }
        host.update(1);
    }
}

} // namespace velko
