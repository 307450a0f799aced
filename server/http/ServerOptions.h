// How an HttpServer listens and what it allows. Defaults suit the app's backend; tests shorten the times.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace velunora::server::http {

// One line of the request log. Path is the path as sent without its query string, so that codes and
// tokens carried in queries never reach a log.
struct RequestLog {
    std::string Method;
    std::string Path;
    unsigned Status = 0;
    double Milliseconds = 0;
    std::string Id;  // the request's id, also sent back as X-Request-Id
};

struct ServerOptions {
    std::string Host = "127.0.0.1";
    std::uint16_t Port = 0;  // 0: the system picks a free port; HttpServer::Port() tells which
    unsigned IoThreads = 1;
    std::size_t BodyLimit = 1024 * 1024;  // bytes of request body; more is answered with 413
    std::size_t HeaderLimit = 16 * 1024;  // bytes of request line + headers; more is answered with 431
    std::chrono::milliseconds IdleTimeout{60'000};    // for a request to arrive on an open connection
    std::chrono::milliseconds WriteTimeout{60'000};   // for one write to a slow client
    std::chrono::milliseconds ShutdownGrace{10'000};  // for in-flight responses once shutdown begins
    // Open connections at most; one more is answered 503 and closed at once. Lowered at Start to what the
    // process's descriptor limit leaves once the rest of the server has what it needs.
    std::size_t MaxConnections = 512;
    // With both set, connections speak TLS with this certificate chain (PEM, leaf first) and its key;
    // HttpServer::ReloadTls reads them again.
    std::filesystem::path TlsCertificate;
    std::filesystem::path TlsKey;
    // Called once per answered request, on an io thread (several may call at once).
    std::function<void(const RequestLog&)> OnRequest;

    // Sets Host and Port from "HOST:PORT" ("127.0.0.1:8787", "[::1]:0", "localhost:80"); throws
    // std::invalid_argument for anything else.
    void Listen(std::string_view hostPort);
};

}  // namespace velunora::server::http
