// A small asynchronous HTTP/1.1 server: keep-alive connections served by a pool of io threads, a Router
// for the answers, request size limits, streamed answers, and a graceful shutdown (stop accepting, let
// the answers in flight end within ServerOptions::ShutdownGrace, then stop).
//
//   Router router;
//   router.Get("/wallet", [](const Request& r) { return Response::Json(200, {{"balance", 80}}); });
//   HttpServer server(std::move(router), options);
//   server.Start();              // listening now; server.Port() is the bound port
//   server.ShutdownOnSignals();  // SIGINT / SIGTERM begin the graceful shutdown
//   server.Wait();               // returns once it has shut down
//
// With ServerOptions::TlsCertificate and TlsKey set it speaks HTTPS only.
//
// Start, Port, BaseUrl and Wait belong to the thread that owns the server; Shutdown may be called from
// any thread, including a handler. Wait must not be called from a handler.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/http/Router.h"
#include "server/http/ServerOptions.h"

namespace velunora::server::http {

class HttpServer {
  public:
    HttpServer(Router router, ServerOptions options = {});
    // Shuts down and waits.
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds, listens and starts the io threads. Throws std::runtime_error "cannot listen on HOST:PORT:
    // reason" when the address cannot be used; InvalidOperation when called twice.
    void Start();
    // The bound port (the one the system picked when the options asked for 0).
    std::uint16_t Port() const;
    // "http://HOST:PORT" (https with TLS) with the bound port.
    std::string BaseUrl() const;
    // From now on SIGINT and SIGTERM begin the graceful shutdown, and SIGHUP runs ReloadTls (logging
    // what came of it; without TLS it does nothing, rather than end the process).
    void ShutdownOnSignals();
    // Reads the TLS certificate and key files again (any thread): connections from now on handshake with
    // the new pair, open ones keep theirs. A pair that cannot be used is refused with std::runtime_error
    // and the one in use stays. InvalidOperation without TLS.
    void ReloadTls();
    // Begins the graceful shutdown; returns at once. Later calls do nothing.
    void Shutdown();
    // Blocks until the server has shut down and its io threads have ended.
    void Wait();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace velunora::server::http
