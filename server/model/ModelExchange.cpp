/*
 * Sends one HTTP POST and passes the response body on as it arrives. Begin builds the request and
 * starts a chain in which each completed step starts the next: resolve, connect, write, read the
 * header, then read the body in a loop. Success, failure and cancellation all finish in End, which
 * reports once and turns later calls into no-ops. The steps share their state without a lock, so
 * they must run on one thread.
 */
#include "server/model/ModelExchange.h"

#include <array>
#include <optional>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace velunora::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Chat completions are small; anything bigger is not one.
constexpr std::uint64_t MaxBodyBytes = 8 * 1024 * 1024;

// Each pending operation holds a shared_ptr to the exchange, which therefore lives on even if the
// caller drops its own.
class BeastExchange final : public ModelExchange, public std::enable_shared_from_this<BeastExchange> {
  public:
    // The deadline is a point in time, so connecting, writing and reading share one budget instead
    // of getting the full timeout each.
    BeastExchange(asio::io_context& io, Handlers handlers, std::chrono::milliseconds timeout)
        : resolver(io),
          stream(io),
          handlers(std::move(handlers)),
          deadline(std::chrono::steady_clock::now() + timeout) {}

    void Begin(const ModelEndpoint& endpoint, std::string body, const std::string& bearer) {
        request.method(http::verb::post);
        request.target(endpoint.Target);
        request.version(11);
        request.set(http::field::host, endpoint.Host + ":" + std::to_string(endpoint.Port));
        request.set(http::field::content_type, "application/json");
        request.set(http::field::accept, "text/event-stream, application/json");
        request.set(http::field::connection, "close");
        if (!bearer.empty()) request.set(http::field::authorization, "Bearer " + bearer);
        request.body() = std::move(body);
        // Sets Content-Length from the body, so the body must be in place before it.
        request.prepare_payload();
        parser.emplace();
        parser->body_limit(MaxBodyBytes);

        resolver.async_resolve(
            endpoint.Host, std::to_string(endpoint.Port),
            [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type r) {
                if (ec) return self->End("cannot resolve the host: " + ec.message());
                self->Connect(r);
            });
    }

    void Cancel() override {
        if (ended) return;
        // OnEnd runs inside this call, before Cancel returns. The operations aborted below report
        // their errors later, when End ignores them.
        End("cancelled");
        beast::error_code ignored;
        resolver.cancel();
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream.close();
    }

  private:
    void Connect(const tcp::resolver::results_type& results) {
        // A step that succeeded may already be queued when Cancel runs, so each step checks this
        // before it starts more work.
        if (ended) return;
        stream.expires_at(deadline);
        stream.async_connect(
            results, [self = shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
                if (ec) return self->End(self->Describe(ec));
                http::async_write(self->stream, self->request, [self](beast::error_code ec, std::size_t) {
                    if (ec) return self->End(self->Describe(ec));
                    self->ReadHeader();
                });
            });
    }

    void ReadHeader() {
        if (ended) return;
        http::async_read_header(stream, buffer, *parser,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                    if (ec) return self->End(self->Describe(ec));
                                    unsigned status = self->parser->get().result_int();
                                    // Checked before the body is read, so the body of an error
                                    // response never reaches OnBody.
                                    if (status < 200 || status >= 300)
                                        return self->End("status " + std::to_string(status));
                                    self->ReadBody();
                                });
    }

    void ReadBody() {
        if (ended) return;
        if (parser->is_done()) return End("");
        // The parser writes into chunk and lowers size to the room left: after 100 bytes it is
        // 3996, so 4096 - 3996 = 100 bytes are handed on.
        parser->get().body().data = chunk.data();
        parser->get().body().size = chunk.size();
        http::async_read_some(stream, buffer, *parser,
                              [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                  // Means only that chunk is full. Taken as an error, it would end
                                  // a long body at the first full chunk.
                                  if (ec == http::error::need_buffer) ec = {};
                                  std::size_t got = self->chunk.size() - self->parser->get().body().size;
                                  // Before the error check, so that bytes that arrived together
                                  // with an error are still delivered.
                                  if (got > 0 && !self->ended)
                                      self->handlers.OnBody(std::string_view(self->chunk.data(), got));
                                  if (ec) return self->End(self->Describe(ec));
                                  self->ReadBody();
                              });
    }

    std::string Describe(const beast::error_code& ec) const {
        if (ended) return "cancelled";
        if (ec == beast::error::timeout) return "timed out";
        if (ec == http::error::end_of_stream || ec == http::error::partial_message)
            return "the connection closed before the body was complete";
        return ec.message();
    }

    void End(const std::string& error) {
        if (ended) return;
        // Set before the callback, so that a Cancel made from inside it does nothing.
        ended = true;
        auto onEnd = std::move(handlers.OnEnd);
        // Drops what the callbacks captured. A caller that keeps the exchange and is itself held
        // by a handler would otherwise never be freed.
        handlers = {};
        if (onEnd) onEnd(error);
    }

    tcp::resolver resolver;
    beast::tcp_stream stream;
    Handlers handlers;
    std::chrono::steady_clock::time_point deadline;
    // A member because the asynchronous write reads it after Begin and Connect have returned.
    http::request<http::string_body> request;
    std::optional<http::response_parser<http::buffer_body>> parser;
    // Shared by the header and body reads: the header read may already have taken in the start of
    // the body.
    beast::flat_buffer buffer;
    std::array<char, 4096> chunk{};
    bool ended = false;
};

}  // namespace

std::shared_ptr<ModelExchange> ModelExchange::Start(asio::io_context& io, const ModelEndpoint& endpoint,
                                                    std::string body, const std::string& bearer,
                                                    std::chrono::milliseconds timeout, Handlers handlers) {
    auto exchange = std::make_shared<BeastExchange>(io, std::move(handlers), timeout);
    exchange->Begin(endpoint, std::move(body), bearer);
    return exchange;
}

}  // namespace velunora::server
