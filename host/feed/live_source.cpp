// The source a command line names.
#include "feed/live_source.h"

#include <charconv>

#include "common/error.h"
#include "common/text.h"
#include "feed/sources.h"

namespace velko::feed {

namespace {

constexpr std::string_view FLIGHTGEAR = "flightgear";
constexpr std::string_view UDP = "udp";
constexpr int LARGEST_PORT = 65535;

// Throws with the accepted forms added to the reason and never returns, so callers need no return
// after it.
[[noreturn]] void refuse(const std::string& spec, const std::string& why)
{
    throw Error("--live " + quoted_word(spec, "'") + ": " + why +
                    " (flightgear, flightgear:HOST:PORT or udp:PORT)",
                Error::BAD_INPUT);
}

int port_of(const std::string& spec, std::string_view text)
{
    int port = 0;
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The end check refuses a number with something after it, as "5401x"; a number too big for an
    // int sets the fault, and 0, 65536 and negative numbers fail the range.
    if (text.empty() || fault != std::errc{} || end != text.data() + text.size() || port < 1 || port > LARGEST_PORT) {
        refuse(spec, "the port must be a number from 1 to " + std::to_string(LARGEST_PORT));
    }
    return port;
}

} // namespace

std::string_view signal_text(Signal signal)
{
    switch (signal) {
    case Signal::waiting:
        return "waiting";
    case Signal::live:
        return "live";
    case Signal::paused:
        return "paused";
    // Leaves the switch, so that this value and one outside the enumeration share the text below.
    case Signal::lost:
        break;
    }
    return "no signal";
}

std::unique_ptr<LiveSource> open_source(const std::string& spec, const std::string& mapping_path,
                                        const std::string& udp_address)
{
    const std::string_view text = spec;
    const std::size_t colon = text.find(':');
    // Without a colon, substr up to npos takes the whole text, so a bare "flightgear" still
    // matches.
    const std::string_view kind = text.substr(0, colon);
    if (kind == FLIGHTGEAR) {
        if (colon == std::string_view::npos) {
            return open_flightgear("127.0.0.1", flightgear_default_port(), mapping_path);
        }
        const std::string_view rest = text.substr(colon + 1);
        // The last colon parts host from port, so the host may hold colons itself:
        // "flightgear:::1:5401" gives host "::1" and port 5401.
        const std::size_t last = rest.rfind(':');
        if (last == std::string_view::npos || last == 0) {
            refuse(spec, "give the simulator's host and port");
        }
        return open_flightgear(std::string(rest.substr(0, last)), port_of(spec, rest.substr(last + 1)), mapping_path);
    }
    // UDP has no default port: a bare "udp" falls through to the refusal.
    if (kind == UDP && colon != std::string_view::npos) {
        return open_udp(udp_address, port_of(spec, text.substr(colon + 1)), mapping_path);
    }
    refuse(spec, "not a live source");
}

} // namespace velko::feed
