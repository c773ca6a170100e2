// Lines of values over UDP.
#include "feed/udp_source.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "common/error.h"
#include "common/text.h"
#include "feed/sources.h"

namespace velko::feed {

namespace {

// Stands for "no value" in cells_ and newest_. It compares unequal to everything, itself included,
// so it has to be tested with std::isnan.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// How long the receiving thread waits for a datagram before it looks
// whether it is to stop: the most a source takes to close.
constexpr int POLL_MILLISECONDS = 50;

// The columns tools/flightgear/velkopanel.xml sends, in its order.
const UdpColumn UDP_COLUMNS[] = {
    {"ias_kt", "airspeed", "kt"},
    {"altitude_ft", "altitude", "ft"},
    {"altimeter_inhg", "altimeter_setting", "inHg"},
    {"roll_deg", "bank", "deg"},
    {"heading_mag_deg", "heading", "deg"},
    {"rpm", "engine_rpm", "rpm"},
    {"map_inhg", "manifold_pressure", "inHg"},
    {"cht_degf", "cylinder_head_temperature", "degF"},
    {"oil_temp_degf", "oil_temperature", "degF"},
    {"oil_press_psi", "oil_pressure", "psi"},
    {"left_tank_pct", "left_tank", "percent"},
    {"right_tank_pct", "right_tank", "percent"},
    {"battery", "battery", ""},
    {"alternator", "alternator", ""},
    {"pitot_heat", "pitot_heat", ""},
    {"strobe", "strobe_lights", ""},
    {"nav_lights", "nav_lights", ""},
    {"panel_lights", "panel_lights", ""},
};

// The column that says the simulator's flight stands still (not 0): no
// variable's, the source's own.
constexpr std::string_view PAUSED_COLUMN = "paused";

// Column names match whatever their case, so a header may write RPM for rpm.
bool same_name(std::string_view a, std::string_view b) { return lower_case(a) == lower_case(b); }

// The faults of lines, each warned of once.
enum Fault : unsigned {
    // Each fault is a bit of its own because warned_ gathers them in one mask; a new one needs the
    // next free bit.
    TOO_LONG = 1u << 0,
    NO_ORDER = 1u << 1,
    CELL_COUNT = 1u << 2,
    NOT_A_NUMBER = 1u << 3,
    UNKNOWN_NAMES = 1u << 4,
    HEADER_EXTRA = 1u << 5,
    HEADER_LACKS = 1u << 6,
    ORDER_LACKS = 1u << 7,
};

// Both the wording used in warnings and the mark by which set_order() tells a header from a
// configured order, so take_header() must pass exactly this text.
constexpr std::string_view HEADER_LINE = "the header line";

// The carriage return is here so that lines ending in CR LF, split at the LF alone, don't leave a
// CR in their last cell.
constexpr std::string_view CELL_SPACES = " \t\r";

// A cell's value: NaN for an empty one, nullopt for one that is not a
// finite number ("12x", "nan", "inf").
std::optional<double> cell_value(std::string_view cell)
{
    if (cell.empty()) {
        return NaN;
    }
    // std::from_chars takes a minus sign but no plus sign, so "+12.5" is read as "12.5". A lone
    // "+" becomes empty here and is refused below.
    if (cell.front() == '+') {
        cell.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, fault] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    // The whole cell must be used up, and isfinite is needed because from_chars itself reads "nan"
    // and "inf" as numbers.
    if (cell.empty() || fault != std::errc{} || end != cell.data() + cell.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// A line's cells, trimmed; a space separator takes a run of spaces as one.
void split_cells(std::string_view line, char separator, std::vector<std::string_view>& cells)
{
    cells.clear();
    if (separator == ' ') {
        line = trimmed(line, CELL_SPACES);
    }
    for (;;) {
        const std::size_t at = line.find(separator);
        // Two separators in a row give an empty cell, as does one at the end: "1,,3," becomes "1",
        // "", "3", "". The places of the cells after a gap are thus kept.
        cells.push_back(trimmed(line.substr(0, at), CELL_SPACES));
        if (at == std::string_view::npos) {
            return;
        }
        line.remove_prefix(at + 1);
        // Dropping the spaces before the next search makes "1   2" two cells, not four; a
        // space-separated line can therefore not leave a value out by an empty cell.
        if (separator == ' ') {
            line = trimmed(line, CELL_SPACES);
        }
    }
}

std::string names_text(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + quoted_word(name, "`");
    }
    return text;
}

std::string where_text(const std::string& address, int port)
{
    // Only an IPv6 address holds a colon; the brackets keep its own colons apart from the port's,
    // as in "UDP on [::1]:5500".
    const bool v6 = address.find(':') != std::string::npos;
    return "UDP on " + (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

// A socket of its own on address:port (0: any free port), or velko::Error.
int bind_socket(const std::string& address, int port, int& bound)
{
    const std::string where = quoted_word(address, "", QUOTED_PATH_MOST_BYTES) + " port " + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int lookup = ::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (lookup != 0) {
        throw Error("cannot listen for UDP lines on " + where +
                        " (the address is not known: " + ::gai_strerror(lookup) + ")",
                    Error::BAD_INPUT);
    }
    int error = 0;
    int sock = -1;
    // A name may resolve to several addresses; they are tried in turn and the first that binds is
    // kept. `error` holds the latest failure for the message below.
    for (const addrinfo* at = found; at != nullptr && sock < 0; at = at->ai_next) {
        // No SO_REUSEADDR nor SO_REUSEPORT: a port is one program's, so
        // lines meant for another are never taken, nor ours shared.
        const int candidate = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (candidate < 0) {
            error = errno;
            continue;
        }
        if (::bind(candidate, at->ai_addr, at->ai_addrlen) == 0) {
            sock = candidate;
            break;
        }
        // Kept before close(), which may change errno.
        error = errno;
        ::close(candidate);
        // Stops at a port in use, so that the failure of a later address can't replace this reason
        // in the message.
        if (error == EADDRINUSE) {
            break;
        }
    }
    ::freeaddrinfo(found);
    if (sock < 0) {
        if (error == EADDRINUSE) {
            throw Error("cannot listen for UDP lines on " + where +
                            ": the port is in use (another program listens there); "
                            "stop it, or choose another "
                            "port with --live udp:PORT",
                        Error::BAD_INPUT);
        }
        throw Error("cannot listen for UDP lines on " + where + " (" +
                        (error != 0 ? std::string(std::strerror(error)) : std::string("no address to bind")) + ")",
                    Error::BAD_INPUT);
    }
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    // The requested port stands unless the system tells the real one, which differs when port 0
    // was asked for.
    bound = port;
    if (::getsockname(sock, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        if (local.ss_family == AF_INET) {
            bound = ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
        } else if (local.ss_family == AF_INET6) {
            bound = ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port);
        }
    }
    return sock;
}

} // namespace

std::span<const UdpColumn> udp_columns() { return UDP_COLUMNS; }

replay::LogMapping udp_mapping()
{
    std::vector<replay::MappingEntry> entries;
    std::vector<std::string> order;
    for (const UdpColumn& column : UDP_COLUMNS) {
        entries.push_back(replay::column_entry(column.variable, column.name, column.unit));
        order.emplace_back(column.name);
    }
    // The built-in line has 19 cells: the 18 columns of the table, then the paused one. That one
    // gets a place in the order but no mapping entry, since it drives no variable.
    order.emplace_back(PAUSED_COLUMN);
    replay::LogMapping mapping = replay::LogMapping::of(std::move(entries));
    mapping.set_column_order(std::move(order), ',');
    return mapping;
}

UdpSource::UdpSource(const std::string& address, int port, const std::string& mapping_path)
    : mapping_(mapping_over(udp_mapping(), mapping_path)), values_(mapping_)
{
    // port_ receives the port really bound, and where_ is made from it; where_ in turn must be set
    // before anything warns, as each warning starts with it.
    socket_ = bind_socket(address, port, port_);
    where_ = where_text(address, port_);
    newest_.assign(values_.channels().size(), NaN);
    for (const std::string& warning : values_.warnings()) {
        warnings_.push_back(where_ + ": " + warning);
    }
    // Without a configured order places_ stays empty, and lines of values are dropped until a
    // header line gives one. No lock is needed here, as the receiving thread does not run yet.
    if (!mapping_.column_order().empty()) {
        set_order(mapping_.column_order(), mapping_.file().empty() ? "the built-in order" : "the mapping's [columns]");
    }
    // Started last: the thread uses the socket, the order and newest_ from its first datagram on.
    thread_ = std::thread([this] { receive(); });
}

UdpSource::~UdpSource()
{
    // The thread sees the flag after at most one poll wait. The socket is closed only after the
    // join, so the thread never polls or reads a closed descriptor.
    stopping_ = true;
    thread_.join();
    ::close(socket_);
}

void UdpSource::receive()
{
    std::vector<char> buffer(MAX_UDP_DATAGRAM_BYTES + 1);
    while (!stopping_) {
        pollfd wait{socket_, POLLIN, 0};
        if (::poll(&wait, 1, POLL_MILLISECONDS) <= 0) {
            continue;
        }
        // Empties the queue before polling again, so the newest line is reached without a wait for
        // each datagram. The flag is looked at here too, or a steady stream could hold up closing.
        while (!stopping_) {
            // MSG_TRUNC: the datagram's whole length, however much is kept.
            const ssize_t got = ::recv(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
            if (got < 0) {
                break;
            }
            std::lock_guard<std::mutex> guard(mutex_);
            // `got` may exceed the buffer because of MSG_TRUNC, so this check must come before the
            // view below is made from it. The lock is taken anew for each datagram, which lets
            // readers in between.
            if (static_cast<std::size_t>(got) > MAX_UDP_DATAGRAM_BYTES) {
                warn_once(TOO_LONG, "a datagram of " + std::to_string(got) + " bytes, more than the " +
                                        std::to_string(MAX_UDP_DATAGRAM_BYTES) + " taken, is dropped");
                continue;
            }
            take_datagram(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        }
    }
}

void UdpSource::take_datagram(std::string_view datagram)
{
    while (!datagram.empty()) {
        const std::size_t end = datagram.find('\n');
        // A line ends with its datagram at the latest: the last one needs no newline, and nothing
        // is carried over to the next datagram. Of several lines the later ones overwrite the
        // earlier.
        const std::string_view line = datagram.substr(0, end);
        if (!trimmed(line, WHITE_SPACE).empty()) {
            take_line(line);
        }
        if (end == std::string_view::npos) {
            return;
        }
        datagram.remove_prefix(end + 1);
    }
}

void UdpSource::take_line(std::string_view line)
{
    std::vector<std::string_view> cells;
    split_cells(line, mapping_.separator(), cells);
    cells_.clear();
    // The index of the first cell that is not a number; cells.size() means there is none. Empty
    // cells are not bad, they become NaN.
    std::size_t bad = cells.size();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::optional<double> value = cell_value(cells[i]);
        cells_.push_back(value.value_or(NaN));
        if (!value && bad == cells.size()) {
            bad = i;
        }
    }
    // True when no cell holds a number. A line of only empty cells passes this too, which is why
    // the test below also asks for a bad cell: "rpm,ias_kt" is a header, ",," a line of values,
    // and "12,rpm" a line with a bad value.
    const bool words = std::none_of(cells.begin(), cells.end(), [](std::string_view c) {
        const std::optional<double> value = cell_value(c);
        return value && !std::isnan(*value);
    });
    if (words && bad < cells.size()) {
        if (!take_header(cells)) {
            warn_once(UNKNOWN_NAMES, "a line of words that names none of the mapping's columns (" +
                                         quoted_word(line, "`") + ") is dropped");
        }
        return;
    }
    if (places_.empty()) {
        warn_once(NO_ORDER, "lines arrive but the order of their columns is not known: give "
                            "it in the mapping's "
                            "[columns], or send a header line first; they are dropped");
        return;
    }
    // Values are known by their place alone, so with a cell too many or too few none of them can
    // be assigned. This also keeps the indexing of cells_ below in range.
    if (cells.size() != places_.size()) {
        warn_once(CELL_COUNT, "a line of " + std::to_string(cells.size()) + " values where the columns are " +
                                  std::to_string(places_.size()) + " (" + quoted_word(line, "`") +
                                  ") is dropped, and every such line");
        return;
    }
    // All checks come before the first write: a refused line changes no value and does not renew
    // last_line_, so a stream of only such lines ends as `lost`.
    if (bad < cells.size()) {
        warn_once(NOT_A_NUMBER, "a line whose value " + quoted_word(cells[bad], "`") +
                                    " is not a number is dropped, and every such line");
        return;
    }
    // Cells with place -1 drive nothing. An empty cell writes its NaN over the older value, so the
    // variable loses its data rather than keeping a stale one.
    for (std::size_t i = 0; i < places_.size(); ++i) {
        if (places_[i] >= 0) {
            newest_[static_cast<std::size_t>(places_[i])] = cells_[i];
        }
    }
    // NaN != 0.0 is true, so without the isnan test an empty paused cell would read as paused.
    paused_ = paused_place_ >= 0 && cells_[static_cast<std::size_t>(paused_place_)] != 0.0 &&
              !std::isnan(cells_[static_cast<std::size_t>(paused_place_)]);
    // Set only by an accepted line of values; a header alone leaves the source `waiting`.
    received_ = true;
    last_line_ = Clock::now();
}

bool UdpSource::take_header(const std::vector<std::string_view>& cells)
{
    const std::vector<std::string>& channels = values_.channels();
    // One known name is enough to take the line as a header. The paused column does not count
    // unless the mapping has a channel of that name, and a refused line leaves the present order
    // as it was.
    const bool names_one = std::any_of(cells.begin(), cells.end(), [&](std::string_view cell) {
        return std::any_of(channels.begin(), channels.end(),
                           [&](const std::string& c) { return lower_case(c) == lower_case(cell); });
    });
    if (!names_one) {
        return false;
    }
    set_order(std::vector<std::string>(cells.begin(), cells.end()), std::string(HEADER_LINE));
    std::fill(newest_.begin(), newest_.end(),
              NaN); // what the old order gave is not this one's
    return true;
}

// Fills places_ with the channel index of each column, or -1. With channels ias_kt and rpm, the
// names "rpm,foo,IAS_KT" give 1, -1, 0. Once the thread runs, the caller must hold mutex_.
void UdpSource::set_order(const std::vector<std::string>& names, const std::string& from)
{
    const std::vector<std::string>& channels = values_.channels();
    places_.clear();
    paused_place_ = -1;
    paused_ = false;
    std::vector<std::string> extra;
    for (const std::string& name : names) {
        const auto at =
            std::find_if(channels.begin(), channels.end(), [&](const std::string& c) { return same_name(c, name); });
        places_.push_back(at == channels.end() ? -1 : static_cast<int>(at - channels.begin()));
        // Reached only when no channel has this name, so a mapping that uses a column called
        // paused keeps it for its own variable.
        if (at == channels.end() && same_name(name, PAUSED_COLUMN)) {
            // An unnamed column keeps its -1 place, so that the count of cells still fits, but is
            // not reported as extra.
            paused_place_ = static_cast<int>(places_.size() - 1);
        } else if (at == channels.end() && !name.empty()) {
            extra.push_back(name);
        }
    }
    std::vector<std::string> lacking;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        if (std::find(places_.begin(), places_.end(), static_cast<int>(c)) == places_.end()) {
            lacking.push_back(channels[c]);
        }
    }
    const bool header = from == HEADER_LINE;
    const bool many = lacking.size() > 1;
    if (!lacking.empty()) {
        // Two separate bits, so a warning about the configured order at the start doesn't silence
        // the one about a later header.
        warn_once(header ? HEADER_LACKS : ORDER_LACKS,
                  std::string(many ? "the mapping's columns " : "the mapping's column ") + names_text(lacking) +
                      (many ? " are" : " is") + " not among those of " + from + ": what " +
                      (many ? "they drive" : "it drives") + " has no data");
    }
    // Extra columns are reported for a header only; in a configured order they pass silently.
    if (!extra.empty() && header) {
        warn_once(HEADER_EXTRA, std::string(extra.size() > 1 ? "the columns " : "the column ") + names_text(extra) +
                                    " of " + from + " drive nothing: the mapping names them nowhere");
    }
}

// The caller holds mutex_, or is the constructor. warned_ is not cleared when the warnings are
// taken, so a kind is told once in the life of the source, even if a later line has other details.
void UdpSource::warn_once(int kind, const std::string& text)
{
    if ((warned_ & static_cast<unsigned>(kind)) != 0) {
        return;
    }
    warned_ |= static_cast<unsigned>(kind);
    warnings_.push_back(where_ + ": warning: " + text);
}

// The caller must hold mutex_, as received_, last_line_ and paused_ are written by the receiving
// thread.
Signal UdpSource::signal_locked() const
{
    if (!received_) {
        return Signal::waiting;
    }
    const std::chrono::duration<double> since = Clock::now() - last_line_;
    // Tested before paused_, so a paused simulator that falls silent becomes `lost` instead of
    // staying paused on its last word.
    if (since.count() > SIGNAL_TIMEOUT_SECONDS) {
        return Signal::lost;
    }
    return paused_ ? Signal::paused : Signal::live;
}

Signal UdpSource::signal() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return signal_locked();
}

void UdpSource::latest(std::vector<replay::HostValue>& out)
{
    std::lock_guard<std::mutex> guard(mutex_);
    values_.convert(newest_, out);
    // signal() would lock mutex_ a second time and deadlock, as std::mutex is not recursive.
    const Signal signal = signal_locked();
    if (signal != Signal::live && signal != Signal::paused) {
        // The entries stay in `out` with their data flag cleared, so the caller still sees which
        // variables are driven. While paused the values stand.
        for (replay::HostValue& value : out) {
            value.data = false;
        }
    }
}

std::vector<std::string> UdpSource::take_warnings()
{
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::string> out;
    // Swapping with an empty list hands each warning over once and leaves warnings_ ready for new
    // ones.
    out.swap(warnings_);
    return out;
}

std::unique_ptr<LiveSource> open_udp(const std::string& address, int port, const std::string& mapping_path)
{
    // On return the port is bound and the thread is receiving; a failed bind throws out of here
    // instead.
    return std::make_unique<UdpSource>(address, port, mapping_path);
}

} // namespace velko::feed
