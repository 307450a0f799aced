/*
 * Splits an operator's URL into the host, port and request target that an exchange needs, and
 * refuses https before parsing.
 */
#include "server/model/ModelEndpoint.h"

#include <stdexcept>

#include "server/outbound/OutboundHttp.h"

namespace velunora::server {

ModelEndpoint ModelEndpoint::Parse(std::string_view url) {
    if (url.starts_with("https://"))
        throw std::invalid_argument(
            "the model URL uses https, which this server does not speak to model servers yet; reach it "
            "over http on a private network or through a local TLS-terminating proxy");
    OutboundUrl parsed = OutboundUrl::Parse(url);
    constexpr std::string_view Completions = "/chat/completions";
    // A path of "/v1" becomes "/v1/chat/completions"; one that already ends that way stays as it
    // is.
    if (!parsed.Path.ends_with(Completions)) parsed.Path += Completions;
    return {parsed.Host, parsed.Port, parsed.Path};
}

}  // namespace velunora::server
