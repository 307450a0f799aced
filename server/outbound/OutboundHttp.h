// Requests this server makes to its peers (the SMS provider, the payment gateway): one POST at a time on
// a connection of its own, over http or over https with the peer's certificate checked against the
// system's trusted authorities (or a given CA file) and the host name. Blocks the calling thread for at
// most the time-out. Not for streams: the model client has its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velunora::server {

struct OutboundUrl {
    bool Tls = false;
    std::string Host;
    std::uint16_t Port = 80;
    std::string Path;  // without a trailing "/"; may be empty

    // "http://HOST[:PORT][/PATH]" or "https://…". Throws std::invalid_argument naming what is wrong.
    static OutboundUrl Parse(std::string_view url);
};

struct OutboundReply {
    unsigned Status = 0;
    std::string Body;
};

// The peer could not be reached or did not answer in time; TimedOut tells the two apart.
class OutboundError : public std::runtime_error {
  public:
    OutboundError(const std::string& what, bool timedOut) : std::runtime_error(what), timedOut(timedOut) {}
    bool TimedOut() const { return timedOut; }

  private:
    bool timedOut;
};

struct OutboundRequest {
    std::string Target;  // path and query, e.g. "/v1/KEY/verify/lookup.json"
    std::string ContentType;
    std::string Body;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::chrono::milliseconds Timeout{5000};
    std::filesystem::path CaFile;  // https: trust only this CA; empty trusts the system's
};

// Sends the POST and reads the whole answer, whatever its status. Throws OutboundError.
OutboundReply PostOutbound(const OutboundUrl& url, const OutboundRequest& request);

}  // namespace velunora::server
