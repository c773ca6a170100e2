// The names the live preview may be reached by: the Host header a request
// must carry, so that a page of another site that reaches the port under a
// name of its own is refused.
#pragma once

#include <string>
#include <vector>

namespace velko {

// Whether an address (as given to --address) is on the loopback network:
// 127.0.0.0/8, ::1 (also as ::ffff:127.x.y.z) or "localhost".
bool is_loopback_address(const std::string& address);

// The Host header values the preview answers, listening on `address` at
// `port`: the address itself and each of `names`, with the port (without it
// too on port 80); on a loopback address also 127.0.0.1, localhost and
// [::1]. A page of another site that reaches the port under a name of its
// own carries that name and is refused.
std::vector<std::string> allowed_host_headers(const std::string& address, int port,
                                              const std::vector<std::string>& names);

} // namespace velko
