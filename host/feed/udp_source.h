// Lines of values over UDP, as a simulator's generic text output sends them:
// one line a sample, its values between separators, in the order of the
// columns. The output names its columns once, in a header line at its
// start, so the order comes from the mapping (`[columns]`, else the
// built-in one, which the protocol file tools/flightgear/velkopanel.xml
// sends) until a header line arrives; a header line then sets it.
//
// - The socket is bound to the address given (loopback unless --address
//   says otherwise), never shared: no SO_REUSEADDR or SO_REUSEPORT, so a
//   port another program holds is refused, not split with it.
// - A datagram carries one line or several (each ended by a newline; the
//   last one may lack it); one longer than MAX_UDP_DATAGRAM_BYTES is
//   dropped whole.
// - A line is a header when none of its cells is a number and one names a
//   column of the mapping. A value line whose cell count is not the
//   columns', or with a cell that is not a number, is dropped; each kind of
//   fault is warned of once. An empty cell gives no value.
// - The signal is `waiting` until the first value line, `live` while lines
//   come, `paused` while their column `paused` (the source's own, no
//   variable's) is not 0, `lost` SIGNAL_TIMEOUT_SECONDS after the last one.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "feed/channel_values.h"
#include "feed/live_source.h"

namespace velko::feed {

// The longest datagram taken: lines of a few dozen values fit many times over.
constexpr std::size_t MAX_UDP_DATAGRAM_BYTES = 8192;

// A column of the built-in UDP mapping: its name in the protocol file (and
// a header line), the variable it drives and the unit it is sent in.
struct UdpColumn {
    std::string_view name;
    std::string_view variable;
    std::string_view unit; // "" for the switches: on while not 0
};

// The built-in columns, in the order the protocol file sends them.
std::span<const UdpColumn> udp_columns();

// The built-in mapping: the columns above, then `paused`, in that order, comma-separated.
replay::LogMapping udp_mapping();

class UdpSource : public LiveSource {
public:
    // Binds address:port (port 0: any free one) and starts receiving; the
    // mapping file at `mapping_path` ("": none) is laid over the built-in
    // mapping. A port in use, an address that is not this machine's or a
    // mapping that does not read throws velko::Error, status 2.
    UdpSource(const std::string& address, int port, const std::string& mapping_path);
    ~UdpSource() override;

    UdpSource(const UdpSource&) = delete;
    UdpSource& operator=(const UdpSource&) = delete;

    std::string where() const override { return where_; }
    void latest(std::vector<replay::HostValue>& out) override;
    std::vector<const replay::Variable*> driven() const override { return values_.driven(); }
    Signal signal() const override;
    std::vector<std::string> take_warnings() override;

    int port() const { return port_; } // the port bound

private:
    using Clock = std::chrono::steady_clock;

    void receive();
    void take_datagram(std::string_view datagram);
    void take_line(std::string_view line);
    bool take_header(const std::vector<std::string_view>& cells);
    // Each column's place among the channels (-1: it drives nothing).
    void set_order(const std::vector<std::string>& names, const std::string& from);
    void warn_once(int kind, const std::string& text);
    Signal signal_locked() const;

    replay::LogMapping mapping_;
    ChannelValues values_;
    std::string where_;
    int port_ = 0;
    int socket_ = -1;

    mutable std::mutex mutex_;
    std::vector<int> places_; // a place among the channels for each column of a line
    std::vector<double> newest_; // one a channel, NaN while it has no value
    std::vector<double> cells_; // a line's values, read before any is taken
    int paused_place_ = -1; // the column `paused` among a line's, or -1
    bool paused_ = false; // the newest line's `paused` is not 0
    bool received_ = false;
    Clock::time_point last_line_{};
    std::vector<std::string> warnings_;
    unsigned warned_ = 0; // the kinds of fault warned of, a bit each

    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace velko::feed
