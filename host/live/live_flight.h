// A live source flown on a host: before each update the source's newest
// values are set into the host's variables, as a replayed log's are. What
// the panel cannot know is marked without data (Host::mark_no_data), so it
// is drawn in the no-data look: the readings the source does not drive at
// all (from the start), a variable it drives but has given no value of yet,
// and, while there is no signal, every variable it drives. `serve --live`
// and `panelhost live` both fly one.
#pragma once

#include <memory>
#include <vector>

#include "core/host.h"
#include "feed/live_source.h"
#include "replay/replay.h"

namespace velko {

class LiveFlight {
public:
    explicit LiveFlight(std::unique_ptr<feed::LiveSource> source);

    // Marks the readings (needles, counters, lamps' pressures) the source
    // does not drive, then applies what it has.
    void start(Host& host);
    // Sets the newest values on the host; call before each host update.
    void apply(Host& host);

    feed::LiveSource& source() { return *source_; }
    const feed::LiveSource& source() const { return *source_; }
    // Every variable the source drives, and whether it takes commands for one.
    const std::vector<const replay::Variable*>& driven() const { return driven_; }
    bool commands(const replay::Variable& variable) const;
    // The signal as of the last apply().
    feed::Signal signal() const { return signal_; }
    // What the last apply() set (`data` true) or marked (false), host units.
    const std::vector<replay::HostValue>& values() const { return values_; }

private:
    std::unique_ptr<feed::LiveSource> source_;
    std::vector<const replay::Variable*> driven_;
    std::vector<const replay::Variable*> commandable_;
    std::vector<replay::HostValue> values_;
    feed::Signal signal_ = feed::Signal::waiting;
};

} // namespace velko
