/*
 * Listens on one address and turns accepted connections into plain or TLS sessions, on one
 * io_context run by a pool of threads. Start binds, queues the first accept and then starts the
 * threads; from there Accept re-arms itself, directly or through a back-off timer. Accepting, the
 * timers and the shutdown share one strand, so the accept state needs no lock. Shutdown cancels
 * what would keep the io_context busy, so that the threads run out of work and Wait can join them.
 */
#include "server/http/HttpServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/core/Log.h"
#include "server/http/ServerState.h"
#include "server/http/Session.h"
#include "server/http/TlsContext.h"

namespace velunora::server::http {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;

namespace {
// The wait doubles with each failure in a row: 5, 10, 20 ms and so on up to 320, then 500.
constexpr std::chrono::milliseconds FirstAcceptDelay{5};
constexpr std::chrono::milliseconds MaxAcceptDelay{500};
// Descriptors kept for everything but connections: the database, files being sent, the log.
constexpr std::size_t ReservedDescriptors = 32;

// The configured cap, lowered to what the process's descriptor limit leaves for connections, so that
// connections alone never exhaust the descriptors.
std::size_t ConnectionCap(std::size_t configured) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return configured;
    const auto available = static_cast<std::size_t>(limit.rlim_cur);
    // A limit of 1024 leaves 992. At 64 or less the reserve would take at least half, so half is
    // used instead: 40 gives 20.
    const std::size_t cap =
        available > 2 * ReservedDescriptors ? available - ReservedDescriptors : available / 2;
    if (cap >= configured) return configured;
    engine::Log::Info("http: at most " + std::to_string(cap) + " connections (the process may open " +
                      std::to_string(available) + " descriptors)");
    // A limit of 1 halves to 0; one connection is still let in.
    return std::max<std::size_t>(cap, 1);
}
}  // namespace

struct HttpServer::Impl {
    Impl(Router router, ServerOptions options)
        : context(std::make_shared<net::io_context>()),
          io(*context),
          state(std::make_shared<detail::ServerState>(std::move(router), std::move(options), context)),
          strand(net::make_strand(io)),
          acceptor(strand),
          acceptTimer(strand),
          graceTimer(strand) {}

    // Keeps one accept pending at a time: the handler deals with the socket and calls Accept
    // again, except after an error, where RetryLater does so once its timer fires. The new socket
    // gets a strand of its own, so connections can run in parallel while this handler stays on the
    // acceptor's strand.
    void Accept() {
        acceptor.async_accept(net::make_strand(io), [this](boost::system::error_code ec, tcp::socket socket) {
            // Checked before ec, because closing the acceptor completes the pending accept with an
            // error that must not start a retry.
            if (!acceptor.is_open() || state->stopping) return;
            if (ec) return RetryLater(ec);
            if (failedAccepts > 0) {
                engine::Log::Info("http: accepting again after " + std::to_string(failedAccepts) +
                                  " failed attempts");
                failedAccepts = 0;
            }
            if (state->Count() >= maxConnections) {
                RefuseBusy(std::move(socket));
            } else {
                // Back under the cap, so the next refusal logs its warning again.
                busy = false;
                // Streamed events are small writes that must leave at once, not wait for Nagle's algorithm.
                boost::system::error_code ignored;
                socket.set_option(tcp::no_delay(true), ignored);
                std::shared_ptr<detail::Session> session;
                // Asked for each connection, so one accepted after a reload gets the new pair. The
                // local pointer keeps this context alive if a reload replaces it meanwhile.
                if (auto context = Tls()) {
                    session = std::make_shared<detail::BasicSession<detail::TlsStream>>(std::move(socket),
                                                                                        state, context);
                } else {
                    session =
                        std::make_shared<detail::BasicSession<beast::tcp_stream>>(std::move(socket), state);
                }
                state->Register(session);
                session->Start();
            }
            Accept();
        });
    }

    // Accepting fails while the process is out of file descriptors (or memory): trying again at once
    // would spin and flood the log, so each retry waits longer, and one line tells of the episode.
    void RetryLater(const boost::system::error_code& ec) {
        if (failedAccepts++ == 0)
            engine::Log::Warning("http: accept failed: " + ec.message() + "; retrying with back-off");
        // The third failure gives 5 * (1 << 2) = 20 ms; the eighth would give 640 and is held to
        // 500. Capping the exponent at 10 keeps the shift within int, however long the episode
        // lasts.
        auto delay = std::min(MaxAcceptDelay, FirstAcceptDelay * (1 << std::min(failedAccepts - 1, 10)));
        acceptTimer.expires_after(delay);
        acceptTimer.async_wait([this](boost::system::error_code timerError) {
            // Cancelling gives an error here. The other checks cover a timer that had already
            // expired, whose handler a cancel no longer reaches.
            if (timerError || !acceptor.is_open() || state->stopping) return;
            Accept();
        });
    }

    // Over the connection cap: a short answer written straight into the fresh socket's empty send buffer
    // (it cannot block), then the socket is gone, so the cap also bounds the descriptors in use.
    void RefuseBusy(tcp::socket socket) {
        if (!busy) {
            engine::Log::Warning("http: " + std::to_string(maxConnections) +
                                 " connections open, refusing more");
            busy = true;
        }
        static constexpr std::string_view Body = R"({"error":"busy: too many connections"})";
        static const std::string Answer =
            "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
            "Retry-After: 1\r\nConnection: close\r\nContent-Length: " +
            std::to_string(Body.size()) + "\r\n\r\n" + std::string(Body);
        boost::system::error_code ignored;
        // A write that cannot proceed now returns an error instead of blocking the strand, and
        // with it all accepting.
        socket.non_blocking(true, ignored);
        socket.write_some(net::buffer(Answer), ignored);
        socket.shutdown(tcp::socket::shutdown_send, ignored);
        socket.close(ignored);
    }

    std::shared_ptr<net::ssl::context> Tls() {
        std::lock_guard lock(tlsMutex);
        return tls;
    }

    // Each wait delivers a single signal, so the handler calls this again when it is done. A
    // cancelled wait ends the loop.
    void ReloadOnHangup() {
        hangup->async_wait([this](boost::system::error_code ec, int) {
            if (ec) return;
            if (state->options.TlsCertificate.empty()) {
                engine::Log::Info("http: SIGHUP, nothing to reload without TLS");
                return ReloadOnHangup();
            }
            try {
                Reload();
                engine::Log::Info("http: SIGHUP, TLS certificate reloaded from " +
                                  state->options.TlsCertificate.string());
            } catch (const std::exception& e) {
                engine::Log::Warning(std::string("http: SIGHUP, the new TLS pair is refused (") + e.what() +
                                     "); the one in use stays");
            }
            ReloadOnHangup();
        });
    }

    // Builds the new context before taking the lock, so file reads do not hold up accepting and a
    // throw leaves the current one in place.
    void Reload() {
        auto fresh = MakeServerTlsContext(state->options.TlsCertificate, state->options.TlsKey);
        std::lock_guard lock(tlsMutex);
        tls = std::move(fresh);
    }

    // Runs on the strand, from a posted Shutdown or a signal. Sessions are asked to finish first;
    // those still open when the grace time ends are closed by force.
    void BeginShutdown() {
        if (state->stopping.exchange(true)) return;
        boost::system::error_code ignored;
        acceptor.close(ignored);
        acceptTimer.cancel();
        {
            // stopping is already set, so ShutdownOnSignals on another thread either sees it and
            // installs nothing, or has installed its sets before this lock and they are cancelled
            // here.
            std::lock_guard lock(signalMutex);
            if (signals) signals->cancel(ignored);
            if (hangup) hangup->cancel(ignored);
        }
        auto open = state->Open();
        for (auto& session : open)
            session->BeginShutdown();
        // With no session to wait for, the timer would only hold up the io threads, and Wait with
        // them.
        if (open.empty()) return;
        graceTimer.expires_after(state->options.ShutdownGrace);
        graceTimer.async_wait([this](boost::system::error_code ec) {
            if (ec) return;
            for (auto& session : state->Open())
                session->ForceClose();
        });
    }

    // Declared first: the io objects below and the sessions refer to it; sessions that outlive the
    // server keep it alive through the state.
    std::shared_ptr<net::io_context> context;
    net::io_context& io;
    std::shared_ptr<detail::ServerState> state;
    net::strand<net::io_context::executor_type> strand;
    tcp::acceptor acceptor;
    net::steady_timer acceptTimer;
    net::steady_timer graceTimer;
    std::size_t maxConnections = 0;  // the cap in force, set at Start
    int failedAccepts = 0;           // in a row; on the strand
    bool busy = false;               // refusing connections over the cap; on the strand
    std::mutex signalMutex;
    std::optional<net::signal_set> signals;
    std::optional<net::signal_set> hangup;
    // Guards the pointer below, which ReloadTls may swap from any thread while Accept reads it.
    std::mutex tlsMutex;
    std::shared_ptr<net::ssl::context> tls;  // the context new connections handshake with; null: plain
    std::vector<std::thread> threads;
    std::uint16_t port = 0;
    bool started = false;
};

HttpServer::HttpServer(Router router, ServerOptions options)
    : impl(std::make_unique<Impl>(std::move(router), std::move(options))) {}

// Shutdown only posts the work. Wait must end before impl goes, because the handlers hold a raw
// pointer to it.
HttpServer::~HttpServer() {
    Shutdown();
    Wait();
}

void HttpServer::Start() {
    if (impl->started) throw engine::InvalidOperation("the server was already started");
    if (impl->state->stopping) throw engine::InvalidOperation("the server was shut down");
    const ServerOptions& options = impl->state->options;
    const std::string where = options.Host + ":" + std::to_string(options.Port);
    if (options.TlsCertificate.empty() != options.TlsKey.empty())
        throw std::runtime_error("TLS needs both a certificate and its key");
    // Loaded before the port is bound, so an unusable pair fails the start with nothing listening.
    if (!options.TlsCertificate.empty()) impl->Reload();
    try {
        tcp::resolver resolver(impl->io);
        auto results = resolver.resolve(options.Host, std::to_string(options.Port), tcp::resolver::passive);
        if (results.empty()) throw std::runtime_error("no address");
        // Only the first resolved address is used, even when the name has several.
        tcp::endpoint endpoint = results.begin()->endpoint();
        impl->acceptor.open(endpoint.protocol());
        // Lets a restarted server bind while old connections on the port linger in TIME_WAIT.
        impl->acceptor.set_option(net::socket_base::reuse_address(true));
        impl->acceptor.bind(endpoint);
        impl->acceptor.listen(net::socket_base::max_listen_connections);
        impl->port = impl->acceptor.local_endpoint().port();
    } catch (const std::exception& e) {
        boost::system::error_code ignored;
        // Closed so that a later Start can open it again; started is still false.
        impl->acceptor.close(ignored);
        throw std::runtime_error("cannot listen on " + where + ": " + e.what());
    }
    impl->maxConnections = ConnectionCap(options.MaxConnections);
    impl->started = true;
    // Ends the grace wait early. Posting puts the cancel behind a BeginShutdown that is still
    // running, so it comes after the timer is armed; a direct cancel could come too soon and be
    // lost.
    impl->state->onLastClosed = [impl = impl.get()] {
        net::post(impl->strand, [impl] { impl->graceTimer.cancel(); });
    };
    // Queued before the threads exist: the pending accept is the work that keeps run() from
    // returning at once.
    impl->Accept();
    const unsigned count = std::max(1u, options.IoThreads);
    for (unsigned i = 0; i < count; ++i) {
        impl->threads.emplace_back([impl = impl.get()] {
            while (true) {
                try {
                    // An exception from a handler leaves run() without stopping the io_context, so
                    // it can be entered again directly. A normal return means no work is left.
                    impl->io.run();
                    return;
                } catch (const std::exception& e) {
                    engine::Log::Warning(std::string("http: io thread: ") + e.what());
                }
            }
        });
    }
}

std::uint16_t HttpServer::Port() const {
    return impl->port;
}

std::string HttpServer::BaseUrl() const {
    const std::string& host = impl->state->options.Host;
    bool ipv6 = host.find(':') != std::string::npos;
    return (impl->Tls() ? "https://" : "http://") + (ipv6 ? "[" + host + "]" : host) + ":" +
           std::to_string(impl->port);
}

void HttpServer::ShutdownOnSignals() {
    // Installed before returning, so a signal that arrives right after is already ours.
    std::lock_guard lock(impl->signalMutex);
    if (impl->signals || impl->state->stopping) return;
    impl->signals.emplace(impl->strand, SIGINT, SIGTERM);
    impl->signals->async_wait([impl = impl.get()](boost::system::error_code ec, int signal) {
        if (ec) return;
        engine::Log::Info("http: signal " + std::to_string(signal) + ", shutting down");
        impl->BeginShutdown();
    });
    impl->hangup.emplace(impl->strand, SIGHUP);
    impl->ReloadOnHangup();
}

void HttpServer::ReloadTls() {
    if (impl->state->options.TlsCertificate.empty()) throw engine::InvalidOperation("the server has no TLS");
    impl->Reload();
}

void HttpServer::Shutdown() {
    // No thread runs the io_context yet, so a posted shutdown would just sit there. The flag makes
    // a later Start throw.
    if (!impl->started) {
        impl->state->stopping = true;
        return;
    }
    net::post(impl->strand, [impl = impl.get()] { impl->BeginShutdown(); });
}

void HttpServer::Wait() {
    for (auto& thread : impl->threads) {
        if (thread.joinable()) thread.join();
    }
    // Lets a second Wait, such as the destructor's, return at once.
    impl->threads.clear();
}

}  // namespace velunora::server::http
