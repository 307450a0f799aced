#include "server/http/HttpServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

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

namespace velunora::server::http {

namespace net = boost::asio;
using tcp = net::ip::tcp;

struct HttpServer::Impl {
    Impl(Router router, ServerOptions options)
        : state(std::make_shared<detail::ServerState>(std::move(router), std::move(options), io)),
          strand(net::make_strand(io)),
          acceptor(strand),
          graceTimer(strand) {}

    void Accept() {
        acceptor.async_accept(net::make_strand(io), [this](boost::system::error_code ec, tcp::socket socket) {
            if (!acceptor.is_open() || state->stopping) return;
            if (!ec) {
                auto session = std::make_shared<detail::Session>(std::move(socket), state);
                state->Register(session);
                session->Start();
            } else {
                engine::Log::Warning("http: accept failed: " + ec.message());
            }
            Accept();
        });
    }

    void BeginShutdown() {
        if (state->stopping.exchange(true)) return;
        boost::system::error_code ignored;
        acceptor.close(ignored);
        {
            std::lock_guard lock(signalMutex);
            if (signals) signals->cancel(ignored);
        }
        auto open = state->Open();
        for (auto& session : open)
            session->BeginShutdown();
        if (open.empty()) return;
        graceTimer.expires_after(state->options.ShutdownGrace);
        graceTimer.async_wait([this](boost::system::error_code ec) {
            if (ec) return;
            for (auto& session : state->Open())
                session->ForceClose();
        });
    }

    // Declared first: the io objects below and the sessions refer to it.
    net::io_context io;
    std::shared_ptr<detail::ServerState> state;
    net::strand<net::io_context::executor_type> strand;
    tcp::acceptor acceptor;
    net::steady_timer graceTimer;
    std::mutex signalMutex;
    std::optional<net::signal_set> signals;
    std::vector<std::thread> threads;
    std::uint16_t port = 0;
    bool started = false;
};

HttpServer::HttpServer(Router router, ServerOptions options)
    : impl(std::make_unique<Impl>(std::move(router), std::move(options))) {}

HttpServer::~HttpServer() {
    Shutdown();
    Wait();
}

void HttpServer::Start() {
    if (impl->started) throw engine::InvalidOperation("the server was already started");
    if (impl->state->stopping) throw engine::InvalidOperation("the server was shut down");
    const ServerOptions& options = impl->state->options;
    const std::string where = options.Host + ":" + std::to_string(options.Port);
    try {
        tcp::resolver resolver(impl->io);
        auto results = resolver.resolve(options.Host, std::to_string(options.Port), tcp::resolver::passive);
        if (results.empty()) throw std::runtime_error("no address");
        tcp::endpoint endpoint = results.begin()->endpoint();
        impl->acceptor.open(endpoint.protocol());
        impl->acceptor.set_option(net::socket_base::reuse_address(true));
        impl->acceptor.bind(endpoint);
        impl->acceptor.listen(net::socket_base::max_listen_connections);
        impl->port = impl->acceptor.local_endpoint().port();
    } catch (const std::exception& e) {
        boost::system::error_code ignored;
        impl->acceptor.close(ignored);
        throw std::runtime_error("cannot listen on " + where + ": " + e.what());
    }
    impl->started = true;
    impl->state->onLastClosed = [impl = impl.get()] {
        net::post(impl->strand, [impl] { impl->graceTimer.cancel(); });
    };
    impl->Accept();
    const unsigned count = std::max(1u, options.IoThreads);
    for (unsigned i = 0; i < count; ++i) {
        impl->threads.emplace_back([impl = impl.get()] {
            while (true) {
                try {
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
    return "http://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(impl->port);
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
}

void HttpServer::Shutdown() {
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
    impl->threads.clear();
}

}  // namespace velunora::server::http
