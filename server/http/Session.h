// One client connection: reads requests one after another (keep-alive), runs the router, and writes
// buffered, file or streamed answers. Everything runs on the connection's strand; the public entry points
// marked "any thread" post onto it. Session is what the server and the response streams hold; the
// connection itself is a BasicSession over plain TCP or over TLS, one body of code for both.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/http/Response.h"
#include "server/http/ServerState.h"

namespace velunora::server::http::detail {

class Session : public std::enable_shared_from_this<Session> {
  public:
    virtual ~Session() = default;

    virtual void Start() = 0;
    // Shutdown began (any thread): an idle connection closes now, a busy one after its answer.
    virtual void BeginShutdown() = 0;
    // Closes the connection whatever it is doing (any thread).
    virtual void ForceClose() = 0;

    // For ResponseStream (any thread). `id` names the response, so a stale stream handle can never write
    // into a later response on the same connection.
    virtual void StreamWrite(std::uint64_t id, std::string chunk) = 0;
    virtual void StreamEnd(std::uint64_t id) = 0;
    virtual void Schedule(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
    bool IsClosed() const { return closed.load(); }

  protected:
    std::atomic<bool> closed{false};
};

using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

// Stream is boost::beast::tcp_stream or TlsStream; `tls` is the context a TlsStream handshakes with
// (unused for plain TCP).
template <typename Stream>
class BasicSession final : public Session {
  public:
    BasicSession(boost::asio::ip::tcp::socket socket, std::shared_ptr<ServerState> state,
                 std::shared_ptr<boost::asio::ssl::context> tls = nullptr);

    void Start() override;
    void BeginShutdown() override;
    void ForceClose() override;
    void StreamWrite(std::uint64_t id, std::string chunk) override;
    void StreamEnd(std::uint64_t id) override;
    void Schedule(std::chrono::milliseconds delay, std::function<void()> fn) override;

  private:
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;
    enum class Phase : std::uint8_t { Idle, Busy };

    std::shared_ptr<BasicSession> Self();
    boost::beast::tcp_stream& Tcp() { return boost::beast::get_lowest_layer(stream); }
    void ReadHeader();
    void OnHeader(boost::beast::error_code ec);
    void ReadBody();
    void OnRequest(boost::beast::error_code ec);
    void Answer(Response response);
    void SendBuffered(const Response& response);
    void SendFile(const Response& response);
    void WriteFileBlock();
    void StartStream(const Response& response);
    void PumpStream();
    // Reads while a stream is sent, to learn at once when the client goes away (and to keep what it
    // sends meanwhile for the next request).
    void WatchPeer();
    void Finished(boost::beast::error_code ec);
    // Answers a request that cannot be read further (bad framing, too large) and closes the connection.
    void Refuse(unsigned status, const std::string& message);
    // Stops sending, then reads and drops what the client is still sending for a moment, so that the
    // closing does not reset the connection before the client has read the answer.
    void DrainAndClose();
    void Close();
    void LogRequest();
    template <typename Message>
    void ApplyHeaders(Message& message, const Response& response);

    // Declared before the io objects: it keeps their io_context alive until they are gone.
    std::shared_ptr<ServerState> state;
    // Before the stream: a TLS stream refers to its context to the end (a reload only changes which
    // context later connections get).
    std::shared_ptr<boost::asio::ssl::context> tls;
    Stream stream;
    boost::beast::flat_buffer buffer;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work;
    std::optional<Parser> parser;
    Phase phase = Phase::Idle;

    // The request being answered.
    unsigned version = 11;
    bool keepAlive = false;
    bool headOnly = false;
    std::string logMethod;
    std::string logPath;
    std::string logId;  // names the request in the log line and in X-Request-Id
    unsigned logStatus = 0;
    bool logPending = false;
    std::chrono::steady_clock::time_point started;
    std::shared_ptr<void> writing;  // keeps the message or serializer of the write in flight alive

    // A file answer.
    std::shared_ptr<OpenFile> file;
    std::uint64_t fileOffset = 0;
    std::uint64_t fileRemaining = 0;
    std::vector<char> fileBuffer;

    // A streamed answer.
    std::uint64_t streamId = 0;
    bool streaming = false;
    bool streamHeaderSent = false;
    bool streamWriting = false;
    bool streamEnded = false;
    bool chunked = true;
    bool watching = false;
    bool resumeAfterWatch = false;
    std::string outbox;
    std::optional<Response> streamHead;
    std::vector<std::weak_ptr<boost::asio::steady_timer>> timers;
    std::vector<char> drainBuffer;
};

extern template class BasicSession<boost::beast::tcp_stream>;
extern template class BasicSession<TlsStream>;

}  // namespace velunora::server::http::detail
