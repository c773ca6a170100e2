// A live source of flight values: a running flight simulator read over its
// own interface, or lines of values arriving over UDP. A source runs on a
// thread of its own and keeps only the newest value of each variable it
// drives; the host's update takes them as they stand (it never waits for
// the next sample). A simulator also takes commands: a click on the switch
// panel asks it to change a switch, and the panel then shows its answer
// like every other value.
//
// Native builds only, like the replay it shares the mappings with.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "replay/replay.h"
#include "replay/variables.h"

namespace velko::feed {

// Whether values arrive. `lost` is shown as "no signal": nothing on the panel
// is drawn as if live.
enum class Signal {
    waiting, // nothing received yet: connecting, or the simulator not started
    live, // values arriving
    paused, // the simulator answers, but its flight stands still
    lost, // it stopped answering or sending
};

// "waiting", "live", "paused", "no signal".
std::string_view signal_text(Signal signal);

// Seconds without an answer or a line after which a source is `lost`.
constexpr double SIGNAL_TIMEOUT_SECONDS = 1.0;

class LiveSource {
public:
    virtual ~LiveSource() = default;

    // For messages and the preview: "the simulator at 127.0.0.1:5401",
    // "UDP on 127.0.0.1:5500".
    virtual std::string where() const = 0;

    // The newest values, in host units (replay::HostValue, `data` true for
    // each value the source gave), one for each variable it has a value of;
    // a variable it drives but has given no value of yet, or gives none
    // while there is no signal, comes with `data` false. Never blocks.
    virtual void latest(std::vector<replay::HostValue>& out) = 0;

    // Every variable the source drives, given yet or not: the preview shows
    // them as driven (no control to set them); those it does not drive have
    // no data on the panel.
    virtual std::vector<const replay::Variable*> driven() const = 0;

    virtual Signal signal() const = 0;

    // The variables a command may change (empty: a source that takes none).
    // A fixed set: the switches, the flap lever, the tank selector and the
    // altimeter setting; a request can never name what is written.
    virtual std::vector<const replay::Variable*> commandable() const { return {}; }

    // Asks the source to set the variable to `host` (host units). Returns ""
    // when the request was sent, else why not ("no signal: ...", "not
    // commandable"). What latest() gives changes only when the source
    // answers with the new value.
    virtual std::string command(const replay::Variable& variable, double host)
    {
        (void)variable;
        (void)host;
        return "this source takes no commands";
    }

    // "WHERE: warning: ..." lines since the last call (a mapping's column
    // the source does not send, a reconnect).
    virtual std::vector<std::string> take_warnings() { return {}; }
};

// The source a command line names: "flightgear" (the simulator's own
// interface on 127.0.0.1 at its usual port), "flightgear:HOST:PORT", or "udp:PORT"
// (lines of values on `udp_address`, loopback unless told otherwise), with a
// mapping file laid over the source's built-in mapping ("": none). A text
// naming no source, a port that is taken or a mapping that does not read
// throws velko::Error, status 2.
std::unique_ptr<LiveSource> open_source(const std::string& spec, const std::string& mapping_path,
                                        const std::string& udp_address = "127.0.0.1");

} // namespace velko::feed
