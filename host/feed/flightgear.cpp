// The simulator read and commanded over its own interface.
#include "common/error.h"
#include "feed/sources.h"

namespace velko::feed {

int flightgear_default_port() { return 8080; }

std::unique_ptr<LiveSource> open_flightgear(const std::string& host, int port, const std::string& mapping_path)
{
    (void)host;
    (void)port;
    (void)mapping_path;
    throw Error("the simulator source is not built in yet", Error::BAD_INPUT);
}

} // namespace velko::feed
