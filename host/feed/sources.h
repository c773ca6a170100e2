// The sources open_source() makes, one a file.
#pragma once

#include <memory>
#include <string>

#include "feed/live_source.h"

namespace velko::feed {

// The simulator's own interface at host:port (flightgear.cpp).
std::unique_ptr<LiveSource> open_flightgear(const std::string& host, int port, const std::string& mapping_path);
// The port the simulator's interface listens on when the command line names none.
int flightgear_default_port();

// Lines of values arriving on address:port (udp_source.cpp).
std::unique_ptr<LiveSource> open_udp(const std::string& address, int port, const std::string& mapping_path);

} // namespace velko::feed
