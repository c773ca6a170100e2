// The names the live preview may be reached by.
#include "live/host_names.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

namespace velko {

// Turns the address and port the preview listens on into the exact Host header values it answers
// to; the loopback test decides whether the usual loopback names join the list.
bool is_loopback_address(const std::string& address)
{
    if (address == "localhost") {
        return true;
    }
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6)) {
            return true;
        }
        // Bytes 12 to 15 of a mapped address hold the IPv4 one.
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

std::vector<std::string> allowed_host_headers(const std::string& address, int port,
                                              const std::vector<std::string>& names)
{
    std::vector<std::string> hosts;
    const auto add = [&](std::string name) {
        if (name.find(':') != std::string::npos && name.front() != '[') {
            name = "[" + name + "]"; // an IPv6 address
        }
        // On a port other than 80 the second form is empty and is dropped below.
        for (std::string host : {name + ":" + std::to_string(port), port == 80 ? name : std::string()}) {
            if (!host.empty() && std::find(hosts.begin(), hosts.end(), host) == hosts.end()) {
                hosts.push_back(host);
            }
        }
    };
    if (is_loopback_address(address)) {
        for (const char* loopback : {"127.0.0.1", "localhost", "::1"}) {
            add(loopback);
        }
    }
    add(address);
    for (const std::string& name : names) {
        add(name);
    }
    return hosts;
}

} // namespace velko
