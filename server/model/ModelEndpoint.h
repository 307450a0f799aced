// Where the chat-completions API of a model server is: "http://HOST[:PORT][/BASE]" as operators write
// it (".../v1" for most servers); the completions are POSTed to BASE + "/chat/completions" unless the
// URL already ends with that.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velunora::server {

struct ModelEndpoint {
    std::string Host;
    std::uint16_t Port = 80;
    std::string Target;  // the request target of the completions, e.g. "/v1/chat/completions"

    // Throws std::invalid_argument naming what is wrong with the URL.
    static ModelEndpoint Parse(std::string_view url);
};

}  // namespace velunora::server
