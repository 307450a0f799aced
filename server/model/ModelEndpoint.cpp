#include "server/model/ModelEndpoint.h"

#include <charconv>
#include <stdexcept>

namespace velunora::server {

ModelEndpoint ModelEndpoint::Parse(std::string_view url) {
    constexpr std::string_view Scheme = "http://";
    if (url.starts_with("https://"))
        throw std::invalid_argument(
            "the model URL uses https, which this server does not speak to model servers yet; reach it "
            "over http on a private network or through a local TLS-terminating proxy");
    if (!url.starts_with(Scheme)) throw std::invalid_argument("the model URL must start with http://");
    std::string_view rest = url.substr(Scheme.size());
    std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    std::string path = slash == std::string_view::npos ? "" : std::string(rest.substr(slash));
    if (authority.find('@') != std::string_view::npos)
        throw std::invalid_argument("the model URL must not carry credentials; use --model-key-file");
    if (path.find_first_of("?# ") != std::string::npos)
        throw std::invalid_argument("the model URL must be a plain path without query or fragment");

    ModelEndpoint endpoint;
    std::size_t colon = authority.rfind(':');
    std::size_t bracket = authority.find(']');
    bool hasPort = colon != std::string_view::npos &&
                   (!authority.starts_with('[') || (bracket != std::string_view::npos && colon > bracket));
    if (hasPort) {
        std::string_view port = authority.substr(colon + 1);
        unsigned value = 0;
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
            throw std::invalid_argument("the model URL has a bad port");
        endpoint.Port = static_cast<std::uint16_t>(value);
        authority = authority.substr(0, colon);
    }
    if (authority.size() > 2 && authority.front() == '[' && authority.back() == ']')
        authority = authority.substr(1, authority.size() - 2);
    if (authority.empty()) throw std::invalid_argument("the model URL has no host");
    endpoint.Host = std::string(authority);

    while (path.ends_with('/'))
        path.pop_back();
    constexpr std::string_view Completions = "/chat/completions";
    if (!path.ends_with(Completions)) path += Completions;
    endpoint.Target = std::move(path);
    return endpoint;
}

}  // namespace velunora::server
