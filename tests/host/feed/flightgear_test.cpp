// The simulator source against a stand-in for the simulator's property
// server, answering with values recorded from the real one.
#include "feed/flightgear.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/error.h"
#include "feed/sources.h"

namespace velko::feed {
namespace {

using Clock = std::chrono::steady_clock;
using replay::find_variable;
using replay::HostValue;

// The path is relative, so the tests must run from the directory that holds tests/. From elsewhere
// the map stays empty, and the server has only what a test puts there.
constexpr const char* FIXTURE = "tests/host/feed/fixtures/flightgear-2020.3.16/c172p-in-air.txt";

// PATH -> the answer the simulator gave.
std::map<std::string, std::string> recorded()
{
    std::map<std::string, std::string> out;
    std::ifstream in(FIXTURE);
    std::string line;
    while (std::getline(in, line)) {
        // The line is split at its first tab; lines starting with # and lines without a tab are
        // passed over.
        const std::size_t tab = line.find('\t');
        if (!line.empty() && line[0] != '#' && tab != std::string::npos) {
            out[line.substr(0, tab)] = line.substr(tab + 1);
        }
    }
    return out;
}

// The property server's side of the conversation: `data`, `get PATH` (the
// value, or an empty line), `set PATH VALUE` (kept, no answer). Stops and
// comes back on the same port; can take connections and answer nothing.
class FakeServer {
public:
    // Everything the server thread reads is set up before the thread starts, which is why that
    // comes last.
    FakeServer() : properties_(recorded())
    {
        // Port 0 lets the system choose a free port; getsockname then tells which one, for the
        // clients and for restart().
        listen_on(0);
        sockaddr_in address{};
        socklen_t size = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeServer()
    {
        // stop() makes talk() leave a connection and closing_ ends the loops, each noticed after a
        // poll of at most 20 ms. The join must come before the members the thread uses are
        // destroyed.
        stop();
        closing_ = true;
        thread_.join();
    }

    // Needs no lock: the port is written once, before the thread exists, and stays the same over a
    // stop and restart.
    int port() const { return port_; }

    void put(const std::string& path, const std::string& value)
    {
        // The server thread reads the map while tests change it; the new value is given from the
        // next `get` on.
        std::lock_guard<std::mutex> lock(mutex_);
        properties_[path] = value;
    }
    std::vector<std::string> sets()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Returns a copy made under the lock, since the server thread may append while the test
        // looks at it.
        return sets_;
    }
    std::string value(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return properties_[path];
    }
    // While hung, the server still accepts connections, reads requests and keeps what is set.
    // Answers due in that time are dropped, not sent later.
    void hang(bool hung) { hung_ = hung; }

    // Closes the port and any connection, as a simulator that was killed.
    void stop()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The connection itself is closed by the server thread: talk() sees this flag, returns,
        // and serve() closes the descriptor.
        stopped_ = true;
        // The destructor calls stop() again after a test has done so; the check keeps the listener
        // from being closed twice.
        if (listener_ >= 0) {
            close(listener_);
            listener_ = -1;
        }
    }
    void restart()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The listener is opened before stopped_ is cleared, both under one lock, so the server
        // thread never takes up the old descriptor as a running one.
        listen_on(port_);
        stopped_ = false;
    }

private:
    void listen_on(int port)
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        // Without this the bind in restart() could fail while connections of the stopped server
        // still linger on the port.
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // Only this machine can connect.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        listen(listener_, 4);
    }

    // Serves one connection at a time: while talk() runs, a further client waits in the listen
    // queue.
    void serve()
    {
        while (!closing_) {
            int listener = -1;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Copied under the lock, which is then released so that stop() need not wait for
                // the poll.
                listener = stopped_ ? -1 : listener_;
            }
            pollfd p{listener, POLLIN, 0};
            if (listener < 0 || poll(&p, 1, 20) <= 0) {
                // poll() has already waited its 20 ms when there is a listener; without one this
                // sleep keeps the loop from spinning.
                std::this_thread::sleep_for(std::chrono::milliseconds(listener < 0 ? 20 : 0));
                continue;
            }
            const int fd = accept(listener, nullptr, nullptr);
            if (fd >= 0) {
                talk(fd);
                close(fd);
            }
        }
    }

    void talk(int fd)
    {
        std::string buffer;
        while (!closing_) {
            {
                // The lock is held for this check only, not across poll() and recv(), or the
                // tests' calls would wait for the client.
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopped_) {
                    return;
                }
            }
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) {
                continue;
            }
            char chunk[4096];
            const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
            // Zero means the client has closed the connection, a negative number an error; either
            // way serve() goes back to accepting.
            if (got <= 0) {
                return;
            }
            // TCP keeps no line boundaries: one read may bring half a request or several, so an
            // unfinished line stays in the buffer for the next read.
            buffer.append(chunk, static_cast<std::size_t>(got));
            std::string answer;
            for (std::size_t end = buffer.find('\n'); end != std::string::npos; end = buffer.find('\n')) {
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                std::lock_guard<std::mutex> lock(mutex_);
                // A `data` line matches neither branch and so gets no answer, as the real
                // conversation has it.
                if (line.rfind("get ", 0) == 0) {
                    const auto at = properties_.find(line.substr(4));
                    // An unknown path still gets its empty line, so the client receives one line
                    // for each `get`, in the order asked.
                    answer += (at == properties_.end() ? "" : at->second) + "\r\n";
                } else if (line.rfind("set ", 0) == 0) {
                    // Kept whole, without its line end, and in order of arrival; the command test
                    // compares these strings exactly.
                    sets_.push_back(line);
                    // The search starts after `set `, so it finds the space between path and
                    // value: `set /controls/flight/flaps 0` stores `0` under
                    // `/controls/flight/flaps`.
                    const std::size_t space = line.find(' ', 4);
                    properties_[line.substr(4, space - 4)] = line.substr(space + 1);
                }
            }
            if (!hung_ && !answer.empty()) {
                // MSG_NOSIGNAL makes a send to a client that has gone fail with an error instead
                // of ending the test process with SIGPIPE.
                send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
        }
    }

    // Guards the properties, the recorded sets, the listener and stopped_ once the thread runs;
    // the two atomics are read without it.
    std::mutex mutex_;
    std::map<std::string, std::string> properties_;
    std::vector<std::string> sets_;
    int listener_ = -1;
    int port_ = 0;
    bool stopped_ = false;
    std::atomic<bool> hung_{false};
    std::atomic<bool> closing_{false};
    std::thread thread_;
};

// Waits up to `seconds` for `done`; the time it took, or a negative number.
double wait_for(const std::function<bool()>& done, double seconds = 3.0)
{
    const Clock::time_point start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        // The condition is tried again every 5 ms, so the time returned can be late by about one
        // such step. Callers check for a result of at least 0.
        if (done()) {
            return std::chrono::duration<double>(Clock::now() - start).count();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1.0;
}

// The source's warnings as soon as it has any (within wait_for's time);
// none when it says nothing.
std::vector<std::string> first_warnings(LiveSource& source)
{
    std::vector<std::string> warnings;
    // The condition collects as it asks: warnings taken in one try are kept here, as the source
    // may not give them again.
    wait_for([&] {
        for (const std::string& w : source.take_warnings()) {
            warnings.push_back(w);
        }
        return !warnings.empty();
    });
    return warnings;
}

std::unique_ptr<LiveSource> open(const FakeServer& server, const std::string& mapping = "")
{
    return open_flightgear("127.0.0.1", server.port(), mapping);
}

const HostValue* value_of(const std::vector<HostValue>& values, std::string_view name)
{
    for (const HostValue& v : values) {
        if (v.variable->name == name) {
            return &v;
        }
    }
    return nullptr;
}

// The pointer would go into a temporary vector that dies with the statement; deleting this
// overload makes such a call fail to compile.
const HostValue* value_of(std::vector<HostValue>&& values, std::string_view name) = delete;

std::vector<HostValue> latest(LiveSource& source)
{
    std::vector<HostValue> out;
    source.latest(out);
    return out;
}

// The newest value of one variable (its data false when the source gives none).
HostValue latest_of(LiveSource& source, std::string_view name)
{
    // The vector needs a name to get past the deleted overload, and the value is copied out before
    // it goes.
    const std::vector<HostValue> values = latest(source);
    const HostValue* v = value_of(values, name);
    return v != nullptr ? *v : HostValue{replay::find_variable(name), 0, 0.0, false};
}

TEST(FlightGear, ReadsTheRecordedFlightOnTheDials)
{
    FakeServer server;
    const std::unique_ptr<LiveSource> source = open(server);
    EXPECT_EQ(source->where(), "the simulator at 127.0.0.1:" + std::to_string(server.port()));
    // Values are read only once the signal is live, as before that they have no data.
    ASSERT_GE(wait_for([&] { return source->signal() == Signal::live; }), 0.0);
    const std::vector<HostValue> values = latest(*source);
    struct Case {
        const char* variable;
        double host; // NaN: no data
    };
    const double NaN = std::nan("");
    // The recorded property values with the host's scaling applied: 74.77 kt come to about 86.04
    // mph, and 5.1758 of a capacity of 21.5 is 24.07 percent, 19.26 on the host.
    const Case cases[] = {
        {"airspeed", 74.77052898 * 1852.0 / 1609.344}, // kt to the dial's mph
        {"altitude", 2095.015914},
        {"altimeter_setting", 29.97269627},
        {"bank", 34.53631932}, // the simulator's left wing down (-34.5) on the host's left-down-positive bank
        {"heading", 126.5221105},
        {"engine_rpm", 1961.251838},
        {"manifold_pressure", 17.06430094 * 75.0},
        {"cylinder_head_temperature", 299.4787649},
        {"oil_temperature", 133.5943194 * 55.0},
        {"oil_pressure", 67.13967786 * 140.0},
        {"left_tank", 5.175802879 / 21.5 * 100.0 * 0.8}, // a share of the tank's own capacity
        {"right_tank", 5.175802879 / 21.5 * 100.0 * 0.8},
        {"battery", 1.0},
        {"alternator", 1.0},
        {"pitot_heat", 0.0},
        {"strobe_lights", 0.0},
        {"nav_lights", 0.0},
        {"panel_lights", 0.0},
        {"flaps", 16383.0}, // the lever at 1: 30 degrees, our down
        {"fuel_selector", NaN}, // both tanks selected: a position ours lacks
    };
    for (const Case& c : cases) {
        const HostValue* v = value_of(values, c.variable);
        // A variable expected without data must still be in the list, marked so; only one that is
        // not driven, as fuel_pressure below, is absent.
        ASSERT_NE(v, nullptr) << c.variable;
        if (std::isnan(c.host)) {
            EXPECT_FALSE(v->data) << c.variable;
        } else {
            EXPECT_TRUE(v->data) << c.variable;
            // The tolerance grows with the value, as the recorded numbers have about ten digits:
            // 0.016 for the flaps' 16383, but 1e-6 for anything up to 1.
            EXPECT_NEAR(v->value, c.host, 1e-6 * std::max(1.0, std::fabs(c.host))) << c.variable;
        }
    }
    // The c172p gives no fuel pressure: not driven, so the panel shows it without data.
    EXPECT_EQ(value_of(values, "fuel_pressure"), nullptr);
    const std::vector<const replay::Variable*> driven = source->driven();
    // There is one value for each driven variable, with or without data.
    EXPECT_EQ(driven.size(), values.size());
    EXPECT_EQ(std::count(driven.begin(), driven.end(), find_variable("fuel_pressure")), 0);
}

TEST(FlightGear, AMappingFileIsLaidOverTheBuiltInOne)
{
    FakeServer server;
    // Put in place before the source opens, so that its first round of answers already has it.
    server.put("/engines/engine/fuel-pressure-psi", "4.5");
    const std::string path = ::testing::TempDir() + "/fg_map_" + std::to_string(getpid()) + ".toml";
    std::ofstream(path) << "[variables]\nfuel_pressure = \"/engines/engine/fuel-pressure-psi\"\n"
                           "heading = { column = \"/instrumentation/magnetic-compass/indicated-heading-deg\" }\n";
    server.put("/instrumentation/magnetic-compass/indicated-heading-deg", "370");
    const std::unique_ptr<LiveSource> source = open(server, path);
    ASSERT_GE(wait_for([&] { return source->signal() == Signal::live; }), 0.0);
    const std::vector<HostValue> values = latest(*source);
    ASSERT_NE(value_of(values, "fuel_pressure"), nullptr);
    EXPECT_DOUBLE_EQ(value_of(values, "fuel_pressure")->value, 4.5 * 140.0);
    // A heading of 370 comes round to 10.
    EXPECT_DOUBLE_EQ(value_of(values, "heading")->value, 10.0);
    // A variable the file does not name keeps its built-in channel.
    EXPECT_DOUBLE_EQ(value_of(values, "engine_rpm")->value, 1961.251838);
    std::remove(path.c_str());
}

TEST(FlightGear, AMappingFileNamesNothingButPropertyPaths)
{
    // A column with a line break would be a request of its own, writing the battery off.
    const std::string path = ::testing::TempDir() + "/fg_bad_map_" + std::to_string(getpid()) + ".toml";
    std::ofstream(path)
        << "[variables]\n\nengine_rpm = \"/engines/engine/rpm\\r\\nset /controls/switches/master-bat false\"\n";
    try {
        // No server runs here: the call itself must throw, on the mapping alone.
        open_flightgear("127.0.0.1", 1, path);
        ADD_FAILURE() << "taken";
    } catch (const Error& e) {
        EXPECT_EQ(e.exit_status(), Error::BAD_INPUT);
        // rfind from position 0 asks for the message to begin so, with the line break shown as
        // escapes rather than printed raw.
        EXPECT_EQ(std::string(e.what()).rfind(path + ":3: `/engines/engine/rpm\\r\\nset", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("is not a property of the simulator"), std::string::npos) << e.what();
    }
    std::remove(path.c_str());
}

TEST(FlightGear, ASilentSimulatorIsLostWithinASecondAndComesBack)
{
    FakeServer server;
    const std::unique_ptr<LiveSource> source = open(server);
    ASSERT_GE(wait_for([&] { return source->signal() == Signal::live; }), 0.0);
    // Takes away what the start may have said, so that the warnings read at the end belong to the
    // losses below.
    source->take_warnings();
    server.hang(true); // it takes the requests and answers nothing
    const double hung = wait_for([&] { return source->signal() == Signal::lost; });
    EXPECT_GE(hung, 0.0);
    // The extra tenth of a second is room for the 5 ms steps of wait_for and for thread
    // scheduling.
    EXPECT_LE(hung, SIGNAL_TIMEOUT_SECONDS + 0.1);
    // Once the signal is lost no variable may keep its last reading as data, or the dials would go
    // on showing an old flight.
    for (const HostValue& v : latest(*source)) {
        EXPECT_FALSE(v.data) << v.variable->name << " shown as if live";
    }
    server.hang(false);
    ASSERT_GE(wait_for([&] { return source->signal() == Signal::live; }), 0.0);

    server.stop(); // killed: the port closes
    const double killed = wait_for([&] { return source->signal() == Signal::lost; });
    EXPECT_GE(killed, 0.0);
    EXPECT_LE(killed, SIGNAL_TIMEOUT_SECONDS + 0.1);
    // The server comes back on its old port, and the same source must find it without being opened
    // anew.
    server.restart();
    ASSERT_GE(wait_for([&] { return source->signal() == Signal::live; }), 0.0) << "no reconnect";
    EXPECT_TRUE(latest_of(*source, "engine_rpm").data);
    const std::vector<std::string> warnings = source->take_warnings();
    ASSERT_FALSE(warnings.empty());
    // Several warnings may have gathered over the two losses; the newest must tell of the
    // recovery.
    EXPECT_NE(warnings.back().find("answers again"), std::string::npos) << warnings.back();
}

TEST(FlightGear, AFrozenFlightIsPaused)
{
    FakeServer server;
    // Set before the source opens, so that its first state is already paused.
    server.put("/sim/freeze/master", "true");
    const std::unique_ptr<LiveSource> source = open(server);
    ASSERT_GE(wait_for([&] { return source->signal() == Signal::paused; }), 0.0);
    EXPECT_TRUE(latest_of(*source, "airspeed").data); // it still answers
    server.put("/sim/freeze/master", "false");
    EXPECT_GE(wait_for([&] { return source->signal() == Signal::live; }), 0.0);
}

TEST(FlightGear, ACommandWritesExactlyItsProperty)
{
    struct Case {
        const char* variable;
        const char* word; // a setting's value
        std::vector<std::string> sets;
    };
    // Each word goes through parse_setting to a host value, and `sets` holds the exact lines that
    // value must send. The selector needs two, the left tank's first; half flaps are two thirds of
    // the lever, written with all the digits a double needs.
    const Case cases[] = {
        {"battery", "off", {"set /controls/switches/master-bat false"}},
        {"alternator", "off", {"set /controls/switches/master-alt false"}},
        {"strobe_lights", "on", {"set /controls/lighting/strobe true"}},
        {"nav_lights", "on", {"set /controls/lighting/nav-lights true"}},
        {"panel_lights", "on", {"set /controls/lighting/instruments-norm 1"}},
        {"pitot_heat", "on", {"set /controls/anti-ice/pitot-heat true"}},
        {"altimeter_setting", "30.12", {"set /instrumentation/altimeter/setting-inhg 30.12"}},
        {"flaps", "up", {"set /controls/flight/flaps 0"}},
        {"flaps", "half", {"set /controls/flight/flaps 0.6666666666666666"}},
        {"flaps", "down", {"set /controls/flight/flaps 1"}},
        {"fuel_selector",
         "left",
         {"set /consumables/fuel/tank[0]/selected true", "set /consumables/fuel/tank[1]/selected false"}},
        {"fuel_selector",
         "right",
         {"set /consumables/fuel/tank[0]/selected false", "set /consumables/fuel/tank[1]/selected true"}},
    };
    FakeServer server;
    const std::unique_ptr<LiveSource> source = open(server);
    ASSERT_GE(wait_for([&] { return source->signal() == Signal::live; }), 0.0);
    const std::vector<const replay::Variable*> commandable = source->commandable();
    // Counts all lines due so far, as the server never clears its list; a command that writes one
    // too many makes a wait for the exact count fail.
    std::size_t sent = 0;
    for (const Case& c : cases) {
        const replay::Setting setting = replay::parse_setting(std::string(c.variable) + " " + c.word);
        EXPECT_NE(std::find(commandable.begin(), commandable.end(), setting.variable), commandable.end()) << c.variable;
        // An empty string means the command was taken; otherwise it is the reason for the refusal.
        EXPECT_EQ(source->command(*setting.variable, setting.host), "") << c.variable;
        sent += c.sets.size();
        // The line reaches the server some time after command() returns, so its arrival has to be
        // waited for.
        ASSERT_GE(wait_for([&] { return server.sets().size() == sent; }), 0.0) << c.variable << " " << c.word;
        const std::vector<std::string> sets = server.sets();
        // Only the newest lines, as many as this case expects, are compared.
        EXPECT_EQ(std::vector<std::string>(sets.end() - static_cast<long>(c.sets.size()), sets.end()), c.sets)
            << c.variable << " " << c.word;
    }
    // The panel then shows the simulator's answer, as any other value.
    ASSERT_GE(wait_for([&] {
                  // The recording has both tanks selected, which gives no data. The last case set
                  // left to false and right to true on the server, so the position read back must
                  // become right.
                  const HostValue v = latest_of(*source, "fuel_selector");
                  return v.data && v.value == replay::parse_setting("fuel_selector right").host;
              }),
              0.0);
    // What is not in the fixed set, or no position the simulator has, is refused and writes nothing.
    EXPECT_EQ(source->command(*find_variable("engine_rpm"), 2000.0), "not commandable: engine_rpm");
    // Center is a position our selector has, but no choice of the simulator's two tanks stands for
    // it.
    EXPECT_NE(source->command(*find_variable("fuel_selector"), replay::parse_setting("fuel_selector center").host), "");
    EXPECT_NE(source->command(*find_variable("flaps"), 1234.0), "");
    // Gives a line sent by mistake the time to arrive before the count is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(server.sets().size(), sent);
}

TEST(FlightGear, WithoutSignalACommandIsRefusedAndAWrongPortSaysSoOnce)
{
    // Starting a server and stopping it at once yields a port number on which nothing listens.
    FakeServer server;
    server.stop();
    const std::unique_ptr<LiveSource> source = open(server);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200)); // a few tries
    // Waiting, not lost: the source has never been live.
    EXPECT_EQ(source->signal(), Signal::waiting);
    const std::string refused = source->command(*find_variable("battery"), 0.0);
    EXPECT_EQ(refused.rfind("no signal: ", 0), 0u) << refused;
    const std::vector<std::string> warnings = source->take_warnings();
    // However many tries have failed by now, the same trouble is told only once.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              source->where() +
                  ": warning: nothing listens on the port; start the simulator with --props=socket,bi,100,," +
                  std::to_string(server.port()) + ",tcp (the source tries again by itself)");
    for (const HostValue& v : latest(*source)) {
        EXPECT_FALSE(v.data) << v.variable->name;
    }
    server.restart();
    // The same source that refused the command must connect by itself and then take it.
    ASSERT_GE(wait_for([&] { return source->signal() == Signal::live; }), 0.0);
    EXPECT_EQ(source->command(*find_variable("battery"), 0.0), "");
}

TEST(FlightGear, AServerThatIsNotThePropertyServerIsNamed)
{
    FakeServer server;
    // Only this property is spoiled, the rest answers as recorded; one answer that is neither true
    // nor false must be enough to raise the warning.
    server.put("/sim/freeze/master", "<html>"); // an answer no property server gives
    const std::unique_ptr<LiveSource> source = open(server);
    const std::vector<std::string> warnings = first_warnings(*source);
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(
        warnings[0].find(
            "does not answer as the simulator's property server; start the simulator with --props=socket,bi,100,,"),
        std::string::npos)
        << warnings[0];
    EXPECT_NE(source->signal(), Signal::live);
}

TEST(FlightGear, ASimulatorSlowToAnswerIsNotTakenForAnotherServer)
{
    FakeServer server;
    // Hung before the source opens, so not a single answer has come when it has to judge the
    // server.
    server.hang(true);
    const std::unique_ptr<LiveSource> source = open(server);
    const std::vector<std::string> warnings = first_warnings(*source);
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings[0].find("answers nothing within a second"), std::string::npos) << warnings[0];
    // Silence and a wrong answer need different advice, so the text for a foreign server must not
    // appear here.
    EXPECT_EQ(warnings[0].find("does not answer as"), std::string::npos) << warnings[0];
    EXPECT_EQ(source->signal(), Signal::waiting);
    server.hang(false);
    EXPECT_GE(wait_for([&] { return source->signal() == Signal::live; }), 0.0);
}

TEST(FlightGearControls, FlapsAndSelectorBothWays)
{
    const auto host = [](const char* setting) { return replay::parse_setting(setting).host; };
    struct Flaps {
        double sim;
        const char* ours; // nullptr: no data
    };
    // The lever need not hit a notch exactly: 0.01 still counts as up and 0.6667 as half. One
    // third and 0.5 lie near none of our three positions and give no data.
    const Flaps flaps[] = {{0.0, "flaps up"},   {1.0 / 3.0, nullptr}, {0.6667, "flaps half"},
                           {1.0, "flaps down"}, {0.5, nullptr},       {0.01, "flaps up"}};
    for (const Flaps& f : flaps) {
        const std::optional<double> ours = flightgear::flaps_from_sim(f.sim);
        EXPECT_EQ(ours.has_value(), f.ours != nullptr) << f.sim;
        // EXPECT_EQ above does not end the test, so the optional is checked again before it is
        // read.
        if (f.ours != nullptr && ours) {
            EXPECT_EQ(*ours, host(f.ours)) << f.sim;
            // and back: our position commands the simulator's notch
            EXPECT_NEAR(*flightgear::flaps_to_sim(*ours), f.sim, flightgear::FLAP_NOTCH_TOLERANCE) << f.ours;
        }
    }
    // A host value on none of the three flap positions gives nothing to command.
    EXPECT_FALSE(flightgear::flaps_to_sim(4000.0));

    struct Selector {
        bool left, right;
        const char* ours;
    };
    // Just one selected tank makes a position of ours; both or neither has no counterpart.
    const Selector selectors[] = {{true, false, "fuel_selector left"},
                                  {false, true, "fuel_selector right"},
                                  {true, true, nullptr},
                                  {false, false, nullptr}};
    for (const Selector& s : selectors) {
        const std::optional<double> ours = flightgear::selector_from_sim(s.left, s.right);
        EXPECT_EQ(ours.has_value(), s.ours != nullptr) << s.left << s.right;
        if (s.ours != nullptr && ours) {
            EXPECT_EQ(*ours, host(s.ours));
            const std::optional<flightgear::Tanks> back = flightgear::selector_to_sim(*ours);
            // Must stop the test when empty, as the next lines read through it.
            ASSERT_TRUE(back);
            EXPECT_EQ(back->left, s.left);
            EXPECT_EQ(back->right, s.right);
        }
    }
    EXPECT_FALSE(flightgear::selector_to_sim(host("fuel_selector center")));
}

} // namespace
} // namespace velko::feed
