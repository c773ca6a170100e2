// The UDP source on real sockets of this machine's loopback: lines sent as
// the simulator's generic output sends them, read back as host values.
#include "feed/udp_source.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/error.h"
#include "feed/live_source.h"
#include "replay/variables.h"
#include "scratch_files.h"

namespace velko::feed {
namespace {

using namespace std::chrono_literals;

// Long enough for a loaded machine to pass a datagram from one thread to
// another.
constexpr auto ARRIVAL = 5s;

// A socket that sends datagrams to address:port.
class Sender {
public:
    // The port comes in host order, as UdpSource::port() gives it. The socket is not connected, so
    // send() names the target each time.
    Sender(int port, const char* address = "127.0.0.1") : sock_(::socket(AF_INET, SOCK_DGRAM, 0))
    {
        to_.sin_family = AF_INET;
        to_.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, address, &to_.sin_addr);
    }
    ~Sender() { ::close(sock_); }

    // Returns void because ASSERT_EQ needs it. A short or failed send ends only this method: the
    // failure is recorded, but the calling test goes on.
    void send(const std::string& datagram)
    {
        ASSERT_EQ(
            ::sendto(sock_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_),
            static_cast<ssize_t>(datagram.size()));
    }

private:
    int sock_;
    sockaddr_in to_{};
};

// Polls `done` every 5 ms on the test's own thread. It asks before it looks at the clock, so a
// condition that already holds passes whatever the limit. Once `done` gives true it is not called
// again, which matters to callers whose condition has a side effect.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds most = ARRIVAL)
{
    const auto end = std::chrono::steady_clock::now() + most;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The variable's newest value in its dial's unit, nullopt without data.
std::optional<double> dial(LiveSource& source, const char* name)
{
    std::vector<replay::HostValue> values;
    source.latest(values);
    const replay::Variable* variable = replay::find_variable(name);
    for (const replay::HostValue& value : values) {
        // Variables are matched by address, so value.variable must point to the same entry that
        // find_variable gives. A variable that is not listed and one listed without data both end
        // as nullopt.
        if (value.variable == variable && value.data) {
            return replay::from_host(*variable, value.value);
        }
    }
    return std::nullopt;
}

// Sends `datagram` until the variable reads `want` (a datagram may be lost
// on a loaded machine only in theory on loopback, but the source's thread
// may still be starting).
bool reads(LiveSource& source, Sender& sender, const std::string& datagram, const char* name, double want)
{
    // Sent once; only the reading is repeated. The source already has its port when it is
    // constructed, so the kernel queues the datagram until the source's thread reads it.
    sender.send(datagram);
    return wait_until([&] {
        const std::optional<double> got = dial(source, name);
        // The condition cannot tell a new value from an old one: if the variable already reads
        // `want`, it holds before the datagram has been taken. Callers therefore change the rpm
        // from one line to the next, such as 2350 to 2410 and back.
        return got && std::fabs(*got - want) < 1e-6;
    });
}

std::string write_mapping(const std::string& name, const std::string& text)
{
    // The name keeps the mapping files of different tests apart.
    const std::filesystem::path path = scratch_files::scratch("udp", name) / "map.toml";
    scratch_files::put(path, text);
    return path.string();
}

// Metres in a nautical mile over metres in a statute mile, about 1.1508. The speed column is in
// knots and the dial in miles per hour, so 100.00 in a line is expected as about 115.08 on the
// dial.
constexpr double MPH_PER_KT = 1852.0 / 1609.344;

// A line in the built-in order: ias, altitude, setting, roll, heading, rpm,
// map, cht, oil t, oil p, tanks, battery, alternator, pitot heat, strobe,
// nav lights, panel lights, paused.
const char* const LINE = "100.00,3012.5,29.920,-5.25,271.50,2350.0,21.500,"
                         "360.0,185.0,62.50,75.00,50.00,1,0,1,0,1,0.40,0";

TEST(UdpSource, LinesInTheBuiltInOrderToValues)
{
    // Port 0 lets the system pick a free port, so tests do not collide; source.port() then tells
    // which one it was.
    UdpSource source("127.0.0.1", 0, "");
    Sender sender(source.port());
    EXPECT_EQ(source.where(), "UDP on 127.0.0.1:" + std::to_string(source.port()));
    EXPECT_EQ(source.signal(), Signal::waiting);
    EXPECT_FALSE(dial(source, "airspeed"));
    // Only the rpm is waited for. The other values are then checked at once, which relies on the
    // source giving all values of a line together.
    ASSERT_TRUE(reads(source, sender, std::string(LINE) + "\n", "engine_rpm", 2350.0));
    EXPECT_EQ(source.signal(), Signal::live);
    struct Case {
        const char* variable;
        double dial;
    };
    const Case cases[] = {
        {"airspeed", 100.0 * MPH_PER_KT},
        {"altitude", 3012.5},
        {"altimeter_setting", 29.92},
        {"bank", -5.25},
        {"heading", 271.5},
        {"manifold_pressure", 21.5},
        {"cylinder_head_temperature", 360.0},
        {"oil_temperature", 185.0},
        {"oil_pressure", 62.5},
        {"left_tank", 75.0},
        {"right_tank", 50.0},
        {"battery", 1.0},
        {"alternator", 0.0},
        {"pitot_heat", 1.0},
        {"strobe_lights", 0.0},
        {"nav_lights", 1.0},
        {"panel_lights", 1.0}, // the dimmer above 0
    };
    for (const Case& c : cases) {
        const std::optional<double> got = dial(source, c.variable);
        ASSERT_TRUE(got) << c.variable;
        EXPECT_NEAR(*got, c.dial, 1e-9) << c.variable;
    }
    // What no column gives has no data.
    EXPECT_FALSE(dial(source, "fuel_pressure"));
    EXPECT_TRUE(source.take_warnings().empty());

    // Several lines a datagram, the last one newest; CR LF endings; an empty cell
    // gives no value.
    std::string two = std::regex_replace(LINE, std::regex("2350.0"), "2400.0") + "\r\n" +
                      std::regex_replace(LINE, std::regex("2350.0"), "2410.0") + "\r\n";
    ASSERT_TRUE(reads(source, sender, two, "engine_rpm", 2410.0));
    // The first cell becomes a blank while the rpm goes from 2410 back to 2350. The rpm shows that
    // this line has been taken, so the missing airspeed below is the blank cell's doing and the
    // 100 of the earlier lines is not kept.
    ASSERT_TRUE(
        reads(source, sender, std::regex_replace(LINE, std::regex("^100.00"), " ") + "\n", "engine_rpm", 2350.0));
    EXPECT_FALSE(dial(source, "airspeed"));
    EXPECT_TRUE(source.take_warnings().empty());
}

// Ties three things together: the chunks of the simulator's protocol file, the columns built into
// the source and the order the built-in mapping reports. A column added, renamed or moved in one
// of them must change in the others, or values would land on the wrong dials.
TEST(UdpSource, ProtocolFileSendsTheBuiltInColumnsInTheirOrder)
{
    const std::string xml = scratch_files::contents("tools/flightgear/velkopanel.xml");
    ASSERT_FALSE(xml.empty());
    std::vector<std::string> names;
    // A chunk is found only if its name is its first element. One written otherwise would be
    // missing from `names` and fail the comparison.
    const std::regex chunk("<chunk>\\s*<name>([^<]*)</name>");
    for (auto at = std::sregex_iterator(xml.begin(), xml.end(), chunk); at != std::sregex_iterator(); ++at) {
        names.push_back((*at)[1]);
    }
    std::vector<std::string> builtin;
    for (const UdpColumn& column : udp_columns()) {
        builtin.emplace_back(column.name);
    }
    // `paused` is not among udp_columns(), as it drives the signal and no dial; it is the last
    // column of a line.
    builtin.emplace_back("paused");
    std::string header;
    for (const std::string& name : builtin) {
        header += (header.empty() ? "" : ",") + name;
    }
    EXPECT_EQ(names, builtin);
    EXPECT_NE(xml.find("<var_separator>,</var_separator>"), std::string::npos);
    // The file holds a backslash and the letter n here, not a line break, hence the doubled
    // backslash.
    EXPECT_NE(xml.find("<preamble>" + header + "\\n</preamble>"), std::string::npos);
    EXPECT_EQ(udp_mapping().column_order(), builtin);
}

// Datagrams the simulator sent by the protocol file, one a line: its header,
// then its lines of flight; the newest reads as the simulator gave it.
TEST(UdpSource, TheSimulatorsRecordedLines)
{
    const std::string recorded = scratch_files::contents("tests/host/feed/fixtures/udp_generic_lines.txt");
    std::vector<std::string> datagrams;
    // Cuts the recording into lines and keeps the line feed on each, as it was sent. Lines that
    // start with # are notes and are skipped. The last line must end in a line feed too, or the
    // assertion in the loop fails.
    for (std::size_t at = 0; at < recorded.size();) {
        const std::size_t end = recorded.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        if (recorded[at] != '#') {
            datagrams.push_back(recorded.substr(at, end + 1 - at));
        }
        at = end + 1;
    }
    // The header and at least two lines of flight, so that a newest line has an older one to
    // replace.
    ASSERT_GT(datagrams.size(), 2u);
    UdpSource source("127.0.0.1", 0, "");
    Sender sender(source.port());
    // All are sent without a pause between them; the wait below ends when the last line's rpm
    // shows, and the values checked after it belong to that line.
    for (const std::string& datagram : datagrams) {
        sender.send(datagram);
    }
    // The last line: 72.22 kt, 2662.6 ft, 29.973 inHg, roll -35.97, heading
    // 77.90, 1959.7 rpm, 16.712 inHg, CHT 293.8, oil 114.3 degF and 69.82 psi,
    // tanks 24.52 %, battery and alternator on, the rest off.
    ASSERT_TRUE(wait_until([&] {
        const std::optional<double> rpm = dial(source, "engine_rpm");
        return rpm && std::fabs(*rpm - 1959.7) < 1e-9;
    }));
    struct Case {
        const char* variable;
        double dial;
    };
    const Case cases[] = {
        {"airspeed", 72.22 * MPH_PER_KT},
        {"altitude", 2662.6},
        {"altimeter_setting", 29.973},
        {"bank", -35.97},
        {"heading", 77.9},
        {"manifold_pressure", 16.712},
        {"cylinder_head_temperature", 293.8},
        {"oil_temperature", 114.3},
        {"oil_pressure", 69.82},
        {"left_tank", 24.52},
        {"right_tank", 24.52},
        {"battery", 1.0},
        {"alternator", 1.0},
        {"pitot_heat", 0.0},
        {"panel_lights", 0.0},
    };
    for (const Case& c : cases) {
        const std::optional<double> got = dial(source, c.variable);
        ASSERT_TRUE(got) << c.variable;
        EXPECT_NEAR(*got, c.dial, 1e-9) << c.variable;
    }
    EXPECT_TRUE(source.take_warnings().empty());
}

TEST(UdpSource, AHeaderLineSetsTheOrder)
{
    UdpSource source("127.0.0.1", 0, "");
    Sender sender(source.port());
    // The header and its first line of values share one datagram, so the new order must apply from
    // the very next line.
    ASSERT_TRUE(reads(source, sender, "rpm,ias_kt\n2200,90\n", "engine_rpm", 2200.0));
    EXPECT_NEAR(*dial(source, "airspeed"), 90.0 * MPH_PER_KT, 1e-9);
    EXPECT_FALSE(dial(source, "oil_pressure")); // not in the header
    const std::vector<std::string> warnings = source.take_warnings();
    // The header lacks many of the built-in columns, but they are gathered into a single warning.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("`altitude_ft`"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("not among those of the header line"), std::string::npos) << warnings[0];

    // A header of its own datagram, in another order, with a column that drives
    // nothing.
    sender.send("Oil_Press_PSI, extra ,RPM\n");
    // The header was written with other capitals and blanks around a name, yet its columns still
    // match: 55 goes to the oil pressure and 2500 to the rpm.
    ASSERT_TRUE(reads(source, sender, "55,1,2500\n", "engine_rpm", 2500.0));
    EXPECT_NEAR(*dial(source, "oil_pressure"), 55.0, 1e-9);
    EXPECT_FALSE(dial(source, "airspeed")); // the old order's value is not carried over
    const std::vector<std::string> more = source.take_warnings();
    // Only the column that drives nothing is warned of; the columns this second header lacks add
    // no further warning.
    ASSERT_EQ(more.size(), 1u);
    EXPECT_NE(more[0].find("the column `extra` of the header line drive"), std::string::npos) << more[0];
}

TEST(UdpSource, AMappingFilesColumnsAndSeparator)
{
    // The order says `rpm` where the variable says `RPM`, so names must match whatever their case.
    // `junk` holds a place in the line but drives nothing, and `OilP` is mapped but left out of
    // the order.
    const std::string map = write_mapping("order", R"(builtin = false
[variables]
airspeed = { column = "IAS", unit = "kt" }
engine_rpm = "RPM"
oil_pressure = { column = "OilP", unit = "psi" }
[columns]
order = ["rpm", "junk", "IAS"]
separator = "tab"
)");
    UdpSource source("127.0.0.1", 0, map);
    const std::vector<const replay::Variable*> driven = source.driven();
    // The oil pressure counts as driven although no column of the order can give it.
    ASSERT_EQ(driven.size(), 3u);
    EXPECT_EQ(driven[0]->name, "airspeed");
    // The mapping is checked against its own order on construction, so the warning is there before
    // a line has arrived.
    const std::vector<std::string> warnings = source.take_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("the mapping's column `OilP` is not among those "
                               "of the mapping's [columns]"),
              std::string::npos)
        << warnings[0];
    Sender sender(source.port());
    // By the order, 2300 is the rpm, 7 is skipped and 101 is the speed in knots, about 116.23 on
    // the dial.
    ASSERT_TRUE(reads(source, sender, "2300\t7\t101\n", "engine_rpm", 2300.0));
    EXPECT_NEAR(*dial(source, "airspeed"), 101.0 * MPH_PER_KT, 1e-9);
    EXPECT_FALSE(dial(source, "oil_pressure"));
    EXPECT_FALSE(dial(source, "altitude")); // builtin = false
}

TEST(UdpSource, APortInUseIsRefused)
{
    UdpSource first("127.0.0.1", 0, "");
    try {
        // The constructor itself must throw: `first` is still alive and holds the port.
        UdpSource second("127.0.0.1", first.port(), "");
        ADD_FAILURE() << "a second source on port " << first.port();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot listen for UDP lines on 127.0.0.1 port " +
                                             std::to_string(first.port()) +
                                             ": the port is in use (another program listens there); stop it, or "
                                             "choose another port with --live udp:PORT");
        EXPECT_EQ(e.exit_status(), Error::BAD_INPUT);
    }
    // The top-level domain `invalid` is reserved and does not resolve. Port 0 rules out a busy
    // port as the cause.
    EXPECT_THROW(UdpSource("no.such.host.invalid", 0, ""), Error);
}

TEST(UdpSource, BoundToLoopbackUnlessTheAddressSaysOtherwise)
{
    int port = 0;
    {
        // open_source refuses port 0, so a real number has to be found first. The inner scope
        // destroys the probe before the port is opened again.
        UdpSource probe("127.0.0.1", 0,
                        ""); // a free port, free again once it closes
        port = probe.port();
    }
    const std::string spec = "udp:" + std::to_string(port);
    const std::unique_ptr<LiveSource> loopback = open_source(spec, "");
    EXPECT_EQ(loopback->where(), "UDP on 127.0.0.1:" + std::to_string(port));
    // Every address of 127/8 is this machine's: the port held on 127.0.0.1
    // alone, another source has it on 127.0.0.2, and each takes only its own
    // lines.
    const std::unique_ptr<LiveSource> other = open_source(spec, "", "127.0.0.2");
    EXPECT_EQ(other->where(), "UDP on 127.0.0.2:" + std::to_string(port));
    Sender to_other(port, "127.0.0.2");
    Sender to_loopback(port);
    ASSERT_TRUE(reads(*other, to_other, std::string(LINE) + "\n", "engine_rpm", 2350.0));
    // Checked once the other source has read its line, and before anything is sent to this one.
    EXPECT_EQ(loopback->signal(), Signal::waiting);
    ASSERT_TRUE(reads(*loopback, to_loopback, std::regex_replace(LINE, std::regex("2350.0"), "2000.0") + "\n",
                      "engine_rpm", 2000.0));
    EXPECT_NEAR(*dial(*other, "engine_rpm"), 2350.0, 1e-9);
}

TEST(UdpSource, SignalLostWithoutLinesAndBackWithThem)
{
    UdpSource source("127.0.0.1", 0, "");
    Sender sender(source.port());
    // Taken before the send, so the time measured below cannot come out shorter than the silence
    // the source itself saw.
    const auto sent = std::chrono::steady_clock::now(); // the line arrives after it
    ASSERT_TRUE(reads(source, sender, std::string(LINE) + "\n", "engine_rpm", 2350.0));
    // The limit of 3 s has to stay above SIGNAL_TIMEOUT_SECONDS, or the wait would give up before
    // the signal can be lost.
    ASSERT_TRUE(wait_until([&] { return source.signal() == Signal::lost; }, 3s));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count(), SIGNAL_TIMEOUT_SECONDS);
    std::vector<replay::HostValue> values;
    source.latest(values);
    ASSERT_FALSE(values.empty());
    // With the signal lost the variables are still listed, each marked as without data. The
    // assertion before this loop keeps an empty list from passing unchecked.
    for (const replay::HostValue& value : values) {
        EXPECT_FALSE(value.data) << value.variable->name << " shown as if live";
    }
    ASSERT_TRUE(
        reads(source, sender, std::regex_replace(LINE, std::regex("2350.0"), "2100.0") + "\n", "engine_rpm", 2100.0));
    EXPECT_EQ(source.signal(), Signal::live);

    // The simulator paused: its lines go on, `paused` 1, the values stand and have data.
    ASSERT_TRUE(reads(source, sender, std::regex_replace(LINE, std::regex(",0$"), ",1") + "\n", "engine_rpm", 2350.0));
    // The pattern changed only the last cell of the line, and the rpm went from 2100 to 2350 to
    // show that the paused line had been taken.
    EXPECT_EQ(source.signal(), Signal::paused);
    EXPECT_TRUE(dial(source, "airspeed"));
    // The rpm already reads 2350 from the paused line, so reads() would return at once here. The
    // signal is waited for instead.
    sender.send(std::string(LINE) + "\n");
    ASSERT_TRUE(wait_until([&] { return source.signal() == Signal::live; }));
}

TEST(UdpSource, LinesThatDoNotReadAreWarnedOfOnceEach)
{
    UdpSource source("127.0.0.1", 0, "");
    Sender sender(source.port());
    struct Case {
        std::string datagram;
        const char* says;
    };
    // Four kinds of unreadable input: a wrong number of values, a cell that is no number, words
    // that match no column, and a datagram one byte over the limit. `nan` belongs to the second
    // kind, although number parsers often accept it.
    const Case cases[] = {
        {"1,2,3\n", "a line of 3 values where the columns are 19 (`1,2,3`) is "
                    "dropped, and every such line"},
        {std::regex_replace(LINE, std::regex("^100.00"), "12x") + "\n",
         "a line whose value `12x` is not a number is dropped, and every such "
         "line"},
        {std::regex_replace(LINE, std::regex("^100.00"), "nan") + "\n", nullptr}, // the same kind: not warned again
        {"hello,world\n", "a line of words that names none of the mapping's "
                          "columns (`hello,world`) is dropped"},
        {std::string(MAX_UDP_DATAGRAM_BYTES + 1, '1'),
         "a datagram of 8193 bytes, more than the 8192 taken, is dropped"},
    };
    // Three rounds send each bad datagram again, so a warning given per datagram instead of per
    // kind would show up as extra entries.
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            sender.send(c.datagram);
        }
    }
    // A good line after them all: they are behind it on the socket.
    ASSERT_TRUE(reads(source, sender, std::string(LINE) + "\n", "engine_rpm", 2350.0));
    // The good line was sent last, so once its rpm reads, the datagrams before it have been dealt
    // with and the list is complete.
    const std::vector<std::string> warnings = source.take_warnings();
    // Five cases give four warnings, in the order in which their kinds were first sent; the
    // comparison below checks that order too.
    std::vector<std::string> want;
    for (const Case& c : cases) {
        if (c.says != nullptr) {
            want.push_back(source.where() + ": warning: " + c.says);
        }
    }
    EXPECT_EQ(warnings, want);
    // Taking the warnings empties the list.
    EXPECT_TRUE(source.take_warnings().empty());
    EXPECT_NEAR(*dial(source, "airspeed"), 100.0 * MPH_PER_KT, 1e-9);
}

TEST(UdpSource, WithoutAnOrderLinesWaitForAHeader)
{
    // Without the built-in columns and without a [columns] table, nothing tells which value is
    // which until a header arrives.
    const std::string map = write_mapping("no_order", "builtin = false\n[variables]\nengine_rpm = \"RPM\"\n");
    UdpSource source("127.0.0.1", 0, map);
    Sender sender(source.port());
    sender.send("2300\n");
    std::vector<std::string> warnings;
    // take_warnings() empties the source's list, so the condition stores what it took. A further
    // call would overwrite it with an empty list, but wait_until stops at the first true.
    ASSERT_TRUE(wait_until([&] { return !(warnings = source.take_warnings()).empty(); }));
    EXPECT_EQ(warnings, std::vector<std::string>{source.where() +
                                                 ": warning: lines arrive but the order of their columns is not "
                                                 "known: "
                                                 "give it in the mapping's [columns], or send a header line first; "
                                                 "they are dropped"});
    // A dropped line does not count as a signal.
    EXPECT_EQ(source.signal(), Signal::waiting);
    ASSERT_TRUE(reads(source, sender, "RPM\n2300\n", "engine_rpm", 2300.0));
}

} // namespace
} // namespace velko::feed
