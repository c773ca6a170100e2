// Lines of values over UDP.
#include "common/error.h"
#include "feed/sources.h"

namespace velko::feed {

std::unique_ptr<LiveSource> open_udp(const std::string& address, int port, const std::string& mapping_path)
{
    (void)address;
    (void)port;
    (void)mapping_path;
    throw Error("the UDP source is not built in yet", Error::BAD_INPUT);
}

} // namespace velko::feed
