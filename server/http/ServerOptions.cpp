/*
 * Parses a listen address and stores host and port once both have passed, so a rejected text
 * leaves the options as they were.
 */
#include "server/http/ServerOptions.h"

#include <charconv>
#include <stdexcept>

namespace velunora::server::http {

void ServerOptions::Listen(std::string_view hostPort) {
    auto fail = [&] {
        throw std::invalid_argument("invalid listen address '" + std::string(hostPort) +
                                    "' (expected HOST:PORT)");
    };
    // The last colon splits off the port: "[::1]:0" gives host "[::1]" and port 0, and the
    // brackets then come off.
    std::size_t colon = hostPort.rfind(':');
    if (colon == std::string_view::npos || colon == 0) fail();
    std::string_view host = hostPort.substr(0, colon);
    std::string_view portText = hostPort.substr(colon + 1);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') fail();
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
        // An IPv6 address needs brackets, since "::1:80" could be read two ways.
        fail();
    }
    unsigned value = 0;
    auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() || value > 65535)
        fail();
    Host = std::string(host);
    Port = static_cast<std::uint16_t>(value);
}

}  // namespace velunora::server::http
