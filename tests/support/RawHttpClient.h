// A blocking HTTP/1.1 client on a plain socket that sends exactly the bytes a test gives it, for what a
// normal client would tidy up first: paths with "..", malformed requests, several requests on one
// connection, watching a streamed body arrive piece by piece. Every read has a time-out.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velunora::testing {

class RawHttpClient {
  public:
    struct Reply {
        unsigned Status = 0;
        std::vector<std::pair<std::string, std::string>> Headers;
        std::string Body;  // de-chunked
        bool KeepAlive = false;
        std::optional<std::string> Header(std::string_view name) const;
    };

    // Connects to 127.0.0.1:port; throws std::runtime_error when it cannot.
    explicit RawHttpClient(std::uint16_t port);
    ~RawHttpClient();
    RawHttpClient(const RawHttpClient&) = delete;
    RawHttpClient& operator=(const RawHttpClient&) = delete;

    // Writes the bytes as given.
    void Send(std::string_view bytes);
    // Reads one whole response (headOnly: the answer to a HEAD, which has no body). Throws
    // std::runtime_error on a time-out, a closed connection or a response that does not parse.
    Reply Read(bool headOnly = false, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Send, then Read.
    Reply Exchange(std::string_view bytes, bool headOnly = false);
    // "GET path" with Host, on this connection.
    Reply Get(std::string_view path, std::string_view extraHeaders = "");

    // Reads raw bytes until `marker` has arrived; returns everything received since the last raw read.
    // Throws on a time-out or a closed connection.
    std::string ReadUntil(std::string_view marker,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until `marker` has arrived, keeping every byte for the next Read; false when the peer closed
    // first. Throws on a time-out.
    bool WaitFor(std::string_view marker, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The bytes of one receive call (what one read of the socket returns); empty when the peer closed.
    // Throws on a time-out.
    std::string ReadOnce(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // True when the server closes the connection (without sending more) within the time-out.
    bool WaitForClose(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  private:
    // Appends what arrives within the time-out to pending; false when the peer closed.
    bool Fill(std::chrono::steady_clock::time_point deadline);

    int fd = -1;
    std::string pending;
};

}  // namespace velunora::testing
