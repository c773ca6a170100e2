// The simulator read and commanded over its property server (flightgear.h).
#include "feed/flightgear.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/error.h"
#include "common/text.h"
#include "feed/channel_values.h"
#include "feed/sources.h"

namespace velko::feed {

namespace flightgear {

namespace {

// The simulator's lever notches our lever has, and their host values.
struct FlapNotch {
    // The lever's position as the simulator's property holds it, from 0 for up to 1 for down.
    double sim;
    std::string_view ours;
};
constexpr double TWO_THIRDS = 2.0 / 3.0;
const FlapNotch FLAP_NOTCHES[] = {{0.0, "up"}, {TWO_THIRDS, "half"}, {1.0, "down"}};

// Both lookups are dereferenced unchecked, so the variable and the word must be ones the replay's
// tables know.
double host_of(std::string_view variable, std::string_view word)
{
    return replay::find_choice(*replay::find_variable(variable), word)->host;
}

} // namespace

std::optional<double> flaps_from_sim(double lever)
{
    for (const FlapNotch& notch : FLAP_NOTCHES) {
        // The simulator's number comes as text and two thirds has no exact form, so the match
        // allows a tolerance. A lever on its way between notches, further than that from each of
        // them, matches nothing and gives no value.
        if (std::fabs(lever - notch.sim) <= FLAP_NOTCH_TOLERANCE) {
            return host_of("flaps", notch.ours);
        }
    }
    return std::nullopt;
}

std::optional<double> flaps_to_sim(double host)
{
    for (const FlapNotch& notch : FLAP_NOTCHES) {
        // An exact comparison will do here, unlike in flaps_from_sim(): a valid host value is one
        // of the choices' own numbers, not a measured position.
        if (host == host_of("flaps", notch.ours)) {
            return notch.sim;
        }
    }
    return std::nullopt;
}

std::optional<double> selector_from_sim(bool left_selected, bool right_selected)
{
    if (left_selected == right_selected) {
        return std::nullopt; // off or both
    }
    return host_of("fuel_selector", left_selected ? "left" : "right");
}

std::optional<Tanks> selector_to_sim(double host)
{
    // The pair covers both tanks, so that a command can switch one on and the other off together.
    if (host == host_of("fuel_selector", "left")) {
        return Tanks{true, false};
    }
    if (host == host_of("fuel_selector", "right")) {
        return Tanks{false, true};
    }
    return std::nullopt;
}

} // namespace flightgear

namespace {

using Clock = std::chrono::steady_clock;
// Stands for "no value" from the parsed answer up to the conversion. It compares unequal to
// itself, so tests for it go through std::isnan.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// How long a connection may take, and the pause between tries.
constexpr auto CONNECT_TIMEOUT = std::chrono::milliseconds(1000);
// Waited after a failed connection and after a session that ended; closing the source cuts it
// short.
constexpr auto RETRY_PAUSE = std::chrono::milliseconds(500);
// How often a blocked read looks whether the source is closing.
constexpr int POLL_SLICE_MS = 50;
// The least time between two rounds of requests: the simulator answers a
// round within one of its frames (about 31 ms under Xvfb); a server that
// answers at once is not asked more than this often.
constexpr auto MIN_ROUND = std::chrono::milliseconds(5);
// A duration in double seconds, which has to be cast to the clock's own duration before it can
// make a deadline.
constexpr auto SIGNAL_TIMEOUT = std::chrono::duration<double>(SIGNAL_TIMEOUT_SECONDS);

// The built-in mapping: variable, property, the unit the simulator gives it in.
struct BuiltinProperty {
    std::string_view variable;
    std::string_view path;
    std::string_view unit;
    double above; // switches: on above this (NaN: while not 0)
};
// An entry's variable is also the key by which builtin_mapping() finds a tank's capacity. Of the
// switches only panel_lights has a threshold, since its property is a level: 0.4 is on and 0 is
// off.
const BuiltinProperty PROPERTIES[] = {
    {"airspeed", "/instrumentation/airspeed-indicator/indicated-speed-kt", "kt", NaN},
    {"altitude", "/instrumentation/altimeter/indicated-altitude-ft", "ft", NaN},
    {"altimeter_setting", "/instrumentation/altimeter/setting-inhg", "inHg", NaN},
    {"bank", "/orientation/roll-deg", "deg", NaN},
    {"heading", "/orientation/heading-magnetic-deg", "deg", NaN},
    {"engine_rpm", "/engines/engine/rpm", "rpm", NaN},
    {"manifold_pressure", "/engines/engine/mp-inhg", "inHg", NaN},
    {"cylinder_head_temperature", "/engines/engine/cht-degf", "degF", NaN},
    {"oil_temperature", "/engines/engine/oil-temperature-degf", "degF", NaN},
    {"oil_pressure", "/engines/engine/oil-pressure-psi", "psi", NaN},
    {"left_tank", "/consumables/fuel/tank[0]/level-gal_us", "gal", NaN},
    {"right_tank", "/consumables/fuel/tank[1]/level-gal_us", "gal", NaN},
    {"battery", "/controls/switches/master-bat", "", NaN},
    {"alternator", "/controls/switches/master-alt", "", NaN},
    {"pitot_heat", "/controls/anti-ice/pitot-heat", "", NaN},
    {"strobe_lights", "/controls/lighting/strobe", "", NaN},
    {"nav_lights", "/controls/lighting/nav-lights", "", NaN},
    {"panel_lights", "/controls/lighting/instruments-norm", "", 0.0},
};

// Each tank's capacity, read with the values: its level's share of it.
struct Tank {
    std::string_view variable;
    std::string_view capacity;
    std::string_view selected;
};
// The order matters: latest() and command() take place 0 as the left tank and place 1 as the right
// one.
const Tank TANKS[] = {
    {"left_tank", "/consumables/fuel/tank[0]/capacity-gal_us", "/consumables/fuel/tank[0]/selected"},
    {"right_tank", "/consumables/fuel/tank[1]/capacity-gal_us", "/consumables/fuel/tank[1]/selected"},
};
// Tells paused from live, and doubles as the check that a property server is answering: session()
// gives up when this property has no readable value.
constexpr std::string_view FREEZE = "/sim/freeze/master";

// What commands write: a variable and its one property (flaps and the
// selector by their tables).
struct Writable {
    std::string_view variable;
    std::string_view path;
};
const Writable WRITABLE[] = {
    {"battery", "/controls/switches/master-bat"},
    {"alternator", "/controls/switches/master-alt"},
    {"strobe_lights", "/controls/lighting/strobe"},
    {"nav_lights", "/controls/lighting/nav-lights"},
    {"panel_lights", "/controls/lighting/instruments-norm"},
    {"pitot_heat", "/controls/anti-ice/pitot-heat"},
    {"altimeter_setting", "/instrumentation/altimeter/setting-inhg"},
};

// Built anew for each set of capacities, since a capacity is part of a tank's entry. Taking the
// array by reference fixes its length to that of TANKS, so the index k fits both.
replay::LogMapping builtin_mapping(const double (&capacity)[std::size(TANKS)])
{
    std::vector<replay::MappingEntry> entries;
    for (const BuiltinProperty& p : PROPERTIES) {
        replay::MappingEntry entry = replay::column_entry(p.variable, p.path, p.unit);
        // NaN leaves the entry's threshold as column_entry() made it.
        if (!std::isnan(p.above)) {
            entry.above = p.above;
        }
        for (std::size_t k = 0; k < std::size(TANKS); ++k) {
            if (TANKS[k].variable == p.variable) {
                entry.capacity = capacity[k];
                entry.capacity_unit = replay::find_unit("gal");
            }
        }
        entries.push_back(std::move(entry));
    }
    return replay::LogMapping::of(std::move(entries));
}

// A property's text as a number: true and false as 1 and 0; NaN for an
// empty answer (no such property) or any other text.
double value_of(std::string_view text)
{
    if (text == "true") {
        return 1.0;
    }
    if (text == "false") {
        return 0.0;
    }
    double v = NaN;
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The number must take up the whole text: "12.5" gives 12.5, but "12.5 kt" gives NaN because
    // parsing stops at the space.
    return fault == std::errc{} && end == text.data() + text.size() ? v : NaN;
}

// A property's path as the property server takes it: "/a/b[1]/c-d_e.f".
// Nothing else goes into a request: a mapping file's column with a space
// or a line break in it could otherwise add requests of its own.
bool is_property_path(std::string_view path)
{
    // The path must start at the root and name something below it, so "/" alone is refused.
    if (path.size() < 2 || path[0] != '/') {
        return false;
    }
    for (const char c : path) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter && std::string_view("/_-.[]").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// A TCP connection read a line at a time, every wait bounded.
class LineSocket {
public:
    // The object owns its descriptor, and copying is deleted so that no two objects close the same
    // one.
    LineSocket() = default;
    LineSocket(const LineSocket&) = delete;
    LineSocket& operator=(const LineSocket&) = delete;
    ~LineSocket() { close(); }

    // "" when connected, else why not.
    std::string connect(const std::string& host, int port)
    {
        // Also drops bytes left in the buffer, which would otherwise be read as the new
        // connection's first answers.
        close();
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int lookup = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
        if (lookup != 0) {
            return "no host " + quoted_word(host, "`") + " (" + gai_strerror(lookup) + ")";
        }
        // Stands when no address yields a socket at all; otherwise the failure of the last address
        // tried replaces it.
        std::string why = "nothing answers";
        for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
            // Non-blocking, so that connect() returns at once and the wait can be limited by
            // poll(). Close-on-exec keeps the descriptor out of programs this process starts.
            const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) {
                continue;
            }
            int error = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
            if (error == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                const int ready = poll(&p, 1, static_cast<int>(CONNECT_TIMEOUT.count()));
                socklen_t size = sizeof error;
                // A writable socket does not yet mean a connected one: the outcome is read from
                // SO_ERROR, where 0 is success. A poll() that fails counts as a timeout here.
                error = ready <= 0                                                 ? ETIMEDOUT
                        : getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 ? error
                                                                                   : errno;
            }
            if (error == 0) {
                const int one = 1;
                // Sends small requests at once instead of holding them back to be joined with
                // later ones.
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                // From here the object owns the descriptor, and the break skips the close meant
                // for failed tries.
                fd_ = fd;
                why.clear();
                break;
            }
            ::close(fd);
            why = error == ECONNREFUSED ? "nothing listens on the port"
                  : error == ETIMEDOUT  ? "no answer within a second"
                                        : std::string(std::strerror(error));
        }
        freeaddrinfo(found);
        return why;
    }

    // True only when the whole text has been handed to the socket. A stop in the middle gives
    // false, just as a broken connection does, so the caller has to look at the stop flag to tell
    // them apart.
    bool write(std::string_view text, const std::atomic<bool>& stop)
    {
        while (!text.empty() && !stop) {
            // May take only part of the text, and the rest goes round again. MSG_NOSIGNAL turns a
            // connection the other side has closed into an error return instead of a SIGPIPE that
            // would end the process.
            const ssize_t sent = ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
            if (sent > 0) {
                text.remove_prefix(static_cast<std::size_t>(sent));
            } else if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd p{fd_, POLLOUT, 0};
                poll(&p, 1, POLL_SLICE_MS);
            } else {
                return false;
            }
        }
        return text.empty();
    }

    // timeout covers both a passed deadline and a stop, so a caller that cares must check the stop
    // flag itself.
    enum class Read { line, timeout, closed };

    // The next line without its end ("\r\n" or "\n").
    Read read_line(std::string& line, Clock::time_point deadline, const std::atomic<bool>& stop)
    {
        for (;;) {
            // The buffer is looked at before the deadline, so lines that have already arrived are
            // handed out even when time is up. From "1.5\r\n2" this gives "1.5" and leaves "2" to
            // wait for the rest of its line.
            if (const std::size_t end = buffer_.find('\n'); end != std::string::npos) {
                line.assign(buffer_, 0, end > 0 && buffer_[end - 1] == '\r' ? end - 1 : end);
                buffer_.erase(0, end + 1);
                return Read::line;
            }
            if (stop || Clock::now() >= deadline) {
                return Read::timeout;
            }
            pollfd p{fd_, POLLIN, 0};
            // An empty slice or an interrupted wait only leads back to the checks of the stop flag
            // and the deadline.
            if (poll(&p, 1, POLL_SLICE_MS) <= 0) {
                continue;
            }
            char chunk[4096];
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got > 0) {
                buffer_.append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                return Read::closed;
            }
        }
    }

    void close()
    {
        // Closing twice does no harm, which connect() and the destructor rely on.
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        buffer_.clear();
    }

private:
    int fd_ = -1;
    // Bytes received but not yet handed out; one recv() can bring many lines and part of another.
    std::string buffer_;
};

// One background thread owns the socket and repeats rounds of requests; the public methods never
// touch the network. They meet in the state under mutex_: the thread stores complete rounds there
// and picks up queued commands, while callers convert the newest round and queue commands. Answers
// carry no names, so the order of channels_ is what ties each one to its property.
class FlightGearSource final : public LiveSource {
public:
    FlightGearSource(const std::string& host, int port, const std::string& mapping_path)
        : host_(host), port_(port), where_("the simulator at " + host + ":" + std::to_string(port))
    {
        if (!mapping_path.empty()) {
            file_ = replay::LogMapping::read(mapping_path);
            has_file_ = true;
            for (const replay::MappingEntry& entry : file_.entries()) {
                for (const std::string& column : entry.columns) {
                    // Checked before the thread starts, because these names go into the request
                    // text as they stand.
                    if (!is_property_path(column)) {
                        throw Error(file_.file(), entry.line,
                                    quoted_word(column, "`") + " is not a property of the simulator: a path such as "
                                                               "/engines/engine[0]/rpm (letters, digits, / _ - . [ ])",
                                    Error::BAD_INPUT);
                    }
                }
            }
        }
        const double unknown[std::size(TANKS)] = {1.0, 1.0}; // a tank reads nothing before its capacity comes
        // The placeholder capacities let the tanks bind before the simulator has said anything;
        // store() binds again with the real ones.
        values_ = std::make_unique<ChannelValues>(mapping(unknown));
        for (const std::string& warning : values_->warnings()) {
            // The text already begins with "warning: ", so only the place goes in front. Warnings
            // are taken from this first binding alone, so binding again for a new capacity does
            // not repeat them.
            warnings_.push_back(where_ + ": " + warning);
        }
        // The mapping's channels must come first and in this order, since convert() reads newest_
        // by the same places. The properties added below lie beyond them, where convert() does not
        // look.
        channels_ = values_->channels();
        const replay::LogMapping bound = mapping(unknown);
        const auto add = [&](std::string_view path) {
            channels_.emplace_back(path);
            return channels_.size() - 1;
        };
        flaps_ = add(flightgear::FLAPS_PROPERTY);
        freeze_ = add(FREEZE);
        for (std::size_t k = 0; k < std::size(TANKS); ++k) {
            selected_[k] = add(TANKS[k].selected);
            capacity_[k] = add(TANKS[k].capacity);
            bound_capacity_[k] = unknown[k];
            const replay::MappingEntry* tank = bound.find(*replay::find_variable(TANKS[k].variable));
            builtin_tank_[k] = tank != nullptr && tank->line == 0;
        }
        newest_.assign(channels_.size(), NaN);
        // The text is the same for each round, so it is built once, with one get for each channel
        // in the order the answers are read.
        for (const std::string& channel : channels_) {
            request_ += "get " + channel + "\r\n";
        }
        // Started last, because run() uses the members filled in above.
        thread_ = std::thread([this] { run(); });
    }

    ~FlightGearSource() override
    {
        {
            // The flag is atomic, yet it is set under the lock: otherwise it could change between
            // pause()'s check and its sleep, and the notification would be missed.
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    std::string where() const override { return where_; }

    void latest(std::vector<replay::HostValue>& out) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool answering = signal_now() == Signal::live || signal_now() == Signal::paused;
        // Once the simulator has fallen silent the old readings are hidden, not shown as current.
        // Values set by the mapping's [initial] part keep their data.
        std::vector<double> newest = answering ? newest_ : std::vector<double>(newest_.size(), NaN);
        values_->convert(newest, out);
        for (replay::HostValue& value : out) {
            for (std::size_t k = 0; k < std::size(TANKS); ++k) {
                // Until the simulator gives its capacity, a tank has no share to read.
                if (builtin_tank_[k] && !capacity_known_[k] && value.variable->name == TANKS[k].variable) {
                    value.data = false;
                }
            }
        }
        const replay::Variable* flaps = replay::find_variable("flaps");
        const std::optional<double> lever =
            std::isnan(newest[flaps_]) ? std::nullopt : flightgear::flaps_from_sim(newest[flaps_]);
        out.push_back({flaps, flaps->token, lever.value_or(0.0), lever.has_value()});
        const replay::Variable* selector = replay::find_variable("fuel_selector");
        const double left = newest[selected_[0]], right = newest[selected_[1]];
        // Both flags are needed: with one missing, the other cannot tell a single tank from both.
        const std::optional<double> tanks = std::isnan(left) || std::isnan(right)
                                                ? std::nullopt
                                                : flightgear::selector_from_sim(left != 0.0, right != 0.0);
        out.push_back({selector, selector->token, tanks.value_or(0.0), tanks.has_value()});
    }

    std::vector<const replay::Variable*> driven() const override
    {
        // Locked because store() may replace values_ at this moment. The order is that of
        // latest(): the mapping's variables, then the flaps, then the selector.
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<const replay::Variable*> out = values_->driven();
        out.push_back(replay::find_variable("flaps"));
        out.push_back(replay::find_variable("fuel_selector"));
        return out;
    }

    Signal signal() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return signal_now();
    }

    std::vector<const replay::Variable*> commandable() const override
    {
        std::vector<const replay::Variable*> out;
        for (const Writable& w : WRITABLE) {
            out.push_back(replay::find_variable(w.variable));
        }
        out.push_back(replay::find_variable("flaps"));
        out.push_back(replay::find_variable("fuel_selector"));
        return out;
    }

    // An empty result means the command is queued, not that the simulator has carried it out;
    // otherwise the result says why it was refused. The thread sends the lines with its next
    // round.
    std::string command(const replay::Variable& variable, double host) override
    {
        std::string lines;
        const auto set = [&](std::string_view path, const std::string& value) {
            lines += "set " + std::string(path) + " " + value + "\r\n";
        };
        if (variable.name == "flaps") {
            const std::optional<double> lever = flightgear::flaps_to_sim(host);
            if (!lever) {
                return "flaps: " + replay::format_number(host) + " is no position of the lever";
            }
            set(flightgear::FLAPS_PROPERTY, replay::format_number(*lever));
        } else if (variable.name == "fuel_selector") {
            const std::optional<flightgear::Tanks> tanks = flightgear::selector_to_sim(host);
            if (!tanks) {
                return "fuel_selector: the simulator's aircraft has only a left and a right tank";
            }
            set(TANKS[0].selected, tanks->left ? "true" : "false");
            set(TANKS[1].selected, tanks->right ? "true" : "false");
        } else {
            const Writable* writable = nullptr;
            for (const Writable& w : WRITABLE) {
                writable = w.variable == variable.name ? &w : writable;
            }
            if (writable == nullptr) {
                return "not commandable: " + std::string(variable.name);
            }
            // NaN != 0.0 is true, so without this check a switch given NaN would be turned on.
            if (!std::isfinite(host)) {
                return std::string(variable.name) + ": not a number";
            }
            // The text has to suit the property: the altimeter setting goes out as a converted
            // number, the panel lights as a full or zero level, and the remaining switches as true
            // or false.
            if (variable.name == "altimeter_setting") {
                set(writable->path, replay::format_number(replay::from_host(variable, host)));
            } else if (variable.name == "panel_lights") {
                set(writable->path, host != 0.0 ? "1" : "0");
            } else {
                set(writable->path, host != 0.0 ? "true" : "false");
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        const Signal now = signal_now();
        // The signal is checked under the same lock as the queueing, so that the thread cannot
        // change it in between.
        if (now != Signal::live && now != Signal::paused) {
            return "no signal: " + where_ + " does not answer";
        }
        pending_ += lines;
        return "";
    }

    std::vector<std::string> take_warnings() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        // The swap empties the list, so each warning is handed out once.
        out.swap(warnings_);
        return out;
    }

private:
    replay::LogMapping mapping(const double (&capacity)[std::size(TANKS)]) const
    {
        const replay::LogMapping builtin = builtin_mapping(capacity);
        return has_file_ ? file_.over(builtin) : builtin;
    }

    // Called with the lock held.
    Signal signal_now() const
    {
        // The stored signal can lag behind while the thread waits for an answer, so its age is
        // checked on each call. last_answer_ has a meaning only in these two states, both of which
        // store() sets together with it.
        if ((signal_ == Signal::live || signal_ == Signal::paused) && Clock::now() - last_answer_ > SIGNAL_TIMEOUT) {
            return Signal::lost;
        }
        return signal_;
    }

    std::string props_option() const { return "--props=socket,bi,100,," + std::to_string(port_) + ",tcp"; }

    // Call it with the lock held, since it adds to warnings_.
    void warn(const std::string& message) { warnings_.push_back(where_ + ": warning: " + message); }

    // Waits `pause` or until closing; false when closing.
    bool pause(Clock::duration pause)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // wait_for() returns the predicate's value, so a full pause gives true and a stop gives
        // false, at once if the flag was already set.
        return !wake_.wait_for(lock, pause, [this] { return stop_.load(); });
    }

    void run()
    {
        // Keeps a lasting fault from warning at each try: a simulator that stays off is reported
        // once, not twice a second. A different reason is reported again.
        std::string last_failure;
        bool answered_before = false;
        while (!stop_) {
            LineSocket socket;
            const std::string why = socket.connect(host_, port_);
            if (why.empty()) {
                const std::string ended = session(socket, answered_before);
                // Taken only after session() has returned, because the session locks the same
                // mutex itself.
                std::lock_guard<std::mutex> lock(mutex_);
                if (signal_ == Signal::live || signal_ == Signal::paused) {
                    signal_ = Signal::lost;
                }
                if (!stop_ && !ended.empty() && ended != last_failure) {
                    warn(ended);
                }
                last_failure = ended;
            } else {
                std::lock_guard<std::mutex> lock(mutex_);
                // Before the first answer ever received the source is waiting; after it, the same
                // failure means the signal is lost.
                signal_ = answered_before ? Signal::lost : Signal::waiting;
                if (why != last_failure) {
                    // When the host's name cannot be found, advice on how to start the simulator
                    // would not help, so it is left out.
                    const bool named = why.rfind("no host", 0) != 0;
                    warn(why + (named ? "; start the simulator with " + props_option() : "") +
                         " (the source tries again by itself)");
                    last_failure = why;
                }
            }
            if (!pause(RETRY_PAUSE)) {
                break;
            }
        }
    }

    // One connection's requests and answers, until it fails: why it ended.
    std::string session(LineSocket& socket, bool& answered_before)
    {
        // Asks the property server for bare values without prompts. The loop below reads exactly
        // one line for each get, so any extra line would shift the answers to the wrong
        // properties.
        if (!socket.write("data\r\n", stop_)) {
            return "the connection closed";
        }
        std::vector<double> answers(channels_.size(), NaN);
        std::string line;
        bool answered = false; // on this connection
        const std::string not_props =
            "it takes the connection but does not answer as the simulator's property server; start the simulator "
            "with " +
            props_option();
        Clock::time_point round = Clock::now();
        while (!stop_) {
            // Counts from the start of the last round, not its end: a round that took 31 ms is
            // followed at once, while one that took 1 ms waits 4 ms more.
            std::this_thread::sleep_until(round + MIN_ROUND);
            round = Clock::now();
            std::string out;
            {
                // Held just for the swap, so callers of latest() or command() never wait for the
                // network.
                std::lock_guard<std::mutex> lock(mutex_);
                out.swap(pending_);
            }
            // Commands go ahead of the gets, so the server meets them before it answers this
            // round.
            out += request_;
            if (!socket.write(out, stop_)) {
                return "the connection closed";
            }
            // One deadline serves the whole round, so many slow answers cannot add up to a longer
            // wait.
            const Clock::time_point deadline =
                Clock::now() + std::chrono::duration_cast<Clock::duration>(SIGNAL_TIMEOUT);
            for (std::size_t k = 0; k < channels_.size(); ++k) {
                const LineSocket::Read read = socket.read_line(line, deadline, stop_);
                if (read == LineSocket::Read::closed) {
                    return answered ? "the connection closed" : not_props;
                }
                // The session ends instead of starting another round: answers that came late would
                // be taken for those of the next round's first channels.
                if (read == LineSocket::Read::timeout) {
                    // A simulator busy starting may take a while: slow is not the wrong server.
                    return stop_      ? ""
                           : answered ? "no answer for a second"
                                      : "it takes the connection but answers nothing within a second (the simulator's "
                                        "property server is started with " +
                                            props_option() + ")";
                }
                answers[k] = value_of(line);
            }
            // The freeze flag is true or false on the simulator's property
            // server: any other answer is another kind of server.
            if (std::isnan(answers[freeze_])) {
                return not_props;
            }
            // Reached only with a complete round, so readers never see values of two rounds mixed.
            store(answers, answered_before);
            answered = true;
        }
        return "";
    }

    void store(const std::vector<double>& answers, bool& answered_before)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bool rebind = false;
        for (std::size_t k = 0; k < std::size(TANKS); ++k) {
            const double capacity = answers[capacity_[k]];
            // True for a tank's first capacity and for a changed one: 26, 26, 30 binds at the
            // first and the third. A missing answer is NaN, which is not above 0, and so never
            // causes it.
            rebind = rebind || (capacity > 0.0 && (!capacity_known_[k] || capacity != bound_capacity_[k]));
        }
        if (rebind) {
            double capacity[std::size(TANKS)];
            for (std::size_t k = 0; k < std::size(TANKS); ++k) {
                // A tank without a usable answer keeps its last capacity. With 26 for the left and
                // nothing yet for the right, the right stays at the placeholder 1.0 and is still
                // unknown, so latest() goes on showing no data for it.
                capacity[k] = answers[capacity_[k]] > 0.0 ? answers[capacity_[k]] : bound_capacity_[k];
                bound_capacity_[k] = capacity[k];
                capacity_known_[k] = capacity_known_[k] || answers[capacity_[k]] > 0.0;
            }
            // Only the capacities differ from the binding before, so the channels keep their
            // places and newest_ still fits.
            values_ = std::make_unique<ChannelValues>(mapping(capacity));
        }
        // The very first answer passes silently; this reports only a return after a loss.
        if (answered_before && signal_ == Signal::lost) {
            warn("answers again");
        }
        answered_before = true;
        newest_ = answers;
        last_answer_ = Clock::now();
        // Paused still counts as answering, so values are shown and commands accepted.
        signal_ = answers[freeze_] != 0.0 ? Signal::paused : Signal::live;
    }

    // Fixed at construction and so read by both sides without the lock.
    const std::string host_;
    const int port_;
    const std::string where_;
    replay::LogMapping file_;
    bool has_file_ = false;
    // Every property read, in the order of the requests: the mapping's
    // channels, then the lever, the freeze flag and the tanks'.
    std::vector<std::string> channels_;
    std::string request_;
    // Places in channels_, and so in newest_ and in a round's answers too.
    std::size_t flaps_ = 0, freeze_ = 0;
    std::size_t selected_[std::size(TANKS)] = {}, capacity_[std::size(TANKS)] = {};
    bool builtin_tank_[std::size(TANKS)] = {}; // the tank read as the built-in mapping reads it

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    // Atomic so that the socket's loops can look at it without taking the lock.
    std::atomic<bool> stop_{false};
    // Guarded by mutex_:
    std::unique_ptr<ChannelValues> values_;
    // The capacities values_ is bound with, placeholders included; capacity_known_ tells which are
    // real and never goes back to false.
    double bound_capacity_[std::size(TANKS)] = {};
    bool capacity_known_[std::size(TANKS)] = {};
    std::vector<double> newest_;
    Clock::time_point last_answer_{};
    Signal signal_ = Signal::waiting;
    std::vector<std::string> warnings_;
    // Lines of set commands waiting for the next round.
    std::string pending_;

    std::thread thread_;
};

} // namespace

int flightgear_default_port() { return flightgear::DEFAULT_PORT; }

// Returns without waiting for a connection, so the signal may still be waiting at first. A mapping
// file that does not read, or that names something other than a property path, throws here.
std::unique_ptr<LiveSource> open_flightgear(const std::string& host, int port, const std::string& mapping_path)
{
    return std::make_unique<FlightGearSource>(host, port, mapping_path);
}

} // namespace velko::feed
