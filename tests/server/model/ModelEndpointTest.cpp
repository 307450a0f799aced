// The model server URLs operators write, and the ones refused.
#include <gtest/gtest.h>

#include <stdexcept>

#include "server/model/ModelEndpoint.h"

using namespace velunora::server;

TEST(ModelEndpoint, ReadsHostPortAndCompletionsPath) {
    struct Case {
        const char* url;
        const char* host;
        std::uint16_t port;
        const char* target;
    };
    // A trailing slash is dropped and /chat/completions is added unless the path already ends in
    // it. Without a port 80 is used, and an IPv6 host loses its brackets.
    const Case cases[] = {
        {"http://127.0.0.1:8080/v1", "127.0.0.1", 8080, "/v1/chat/completions"},
        {"http://models.lan/v1/", "models.lan", 80, "/v1/chat/completions"},
        {"http://[::1]:11434/v1/chat/completions", "::1", 11434, "/v1/chat/completions"},
        {"http://gpu-box:8000", "gpu-box", 8000, "/chat/completions"},
    };
    for (const auto& c : cases) {
        auto e = ModelEndpoint::Parse(c.url);
        EXPECT_EQ(e.Host, c.host) << c.url;
        EXPECT_EQ(e.Port, c.port) << c.url;
        EXPECT_EQ(e.Target, c.target) << c.url;
    }
    // Refused are other schemes (https too) or none, an empty host, ports outside 1 to 65535,
    // credentials and a query.
    for (const char* bad : {"ftp://x/v1", "http://:80/v1", "http://h:0/v1", "http://h:99999",
                            "http://u:p@h/v1", "http://h/v1?x=1", "https://h/v1", "127.0.0.1:8080"})
        EXPECT_THROW(ModelEndpoint::Parse(bad), std::invalid_argument) << bad;
}
