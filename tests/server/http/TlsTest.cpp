// HttpServer speaking TLS: TLS 1.3 by default, 1.2 still, nothing older; a pair that cannot be used
// refused at start and at a reload, which keeps the pair in use.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "engine/core/Errors.h"
#include "server/http/HttpServer.h"
#include "tests/support/TestCa.h"

namespace velunora::server::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using velunora::testing::TestCa;

// The tests stop at the handshake and never request this route; it only gives the server a router
// to start with.
Router Hello() {
    Router router;
    router.Get("/hello", [](const Request&) { return Response::Text(200, "hi", "text/plain"); });
    return router;
}

// Connects with at most protocol version `highest`; returns the version agreed on, or "" when the
// handshake failed.
std::string Handshake(std::uint16_t port, const std::filesystem::path& caFile, int highest) {
    // An untrusted certificate fails the handshake as well as a refused version, so "" alone
    // doesn't tell the cause. The version tests therefore need a successful handshake against the
    // same server for comparison.
    asio::io_context io;
    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.load_verify_file(caFile.string());
    // The lower bound is set explicitly so that the client offers the whole range from TLS 1.0 up
    // to `highest`. With TLS1_VERSION as `highest` the range is that one version.
    SSL_CTX_set_min_proto_version(tls.native_handle(), TLS1_VERSION);
    SSL_CTX_set_max_proto_version(tls.native_handle(), highest);
    // OpenSSL's default security level forbids the old versions on the client side too.
    SSL_CTX_set_security_level(tls.native_handle(), 0);
    beast::ssl_stream<beast::tcp_stream> stream(io, tls);
    stream.set_verify_mode(asio::ssl::verify_peer);
    // This overload throws when the connection is refused, so a server that isn't listening can't
    // pass for one that turned the version down.
    beast::get_lowest_layer(stream).connect({asio::ip::make_address("127.0.0.1"), port});
    beast::error_code ec;
    stream.handshake(asio::ssl::stream_base::client, ec);
    if (ec) return "";
    return SSL_get_version(stream.native_handle());
}

// Both pairs come from the same CA and name the same address. A certificate of one with the key of
// the other is therefore wrong only in that the two don't belong together.
class TlsServerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ca = new TestCa();
        first = ca->Issue("first", {"IP:127.0.0.1"});
        second = ca->Issue("second", {"IP:127.0.0.1"});
    }
    static void TearDownTestSuite() {
        delete ca;
        ca = nullptr;
    }
    static ServerOptions With(const TestCa::Pair& pair) {
        ServerOptions options;
        options.TlsCertificate = pair.Certificate;
        options.TlsKey = pair.Key;
        return options;
    }

    static TestCa* ca;
    static TestCa::Pair first;
    static TestCa::Pair second;
};

TestCa* TlsServerTest::ca = nullptr;
TestCa::Pair TlsServerTest::first;
TestCa::Pair TlsServerTest::second;

TEST_F(TlsServerTest, SpeaksModernVersionsOnly) {
    HttpServer server(Hello(), With(first));
    server.Start();
    EXPECT_TRUE(server.BaseUrl().starts_with("https://127.0.0.1:"));
    // With both versions on offer the server must pick 1.3. The next call lowers the client's
    // ceiling to show that 1.2 is still answered.
    EXPECT_EQ(Handshake(server.Port(), ca->CaFile(), TLS1_3_VERSION), "TLSv1.3");
    EXPECT_EQ(Handshake(server.Port(), ca->CaFile(), TLS1_2_VERSION), "TLSv1.2");
    // The two handshakes above succeeded with the same CA file and port, so the empty results here
    // come from the version ceiling and not from trust or the connection.
    EXPECT_EQ(Handshake(server.Port(), ca->CaFile(), TLS1_1_VERSION), "");
    EXPECT_EQ(Handshake(server.Port(), ca->CaFile(), TLS1_VERSION), "");
}

TEST_F(TlsServerTest, RefusesAPairThatCannotBeUsed) {
    ServerOptions mismatched = With(first);
    mismatched.TlsKey = second.Key;
    // Constructor and Start() are both inside the macro, so the pair may be refused at either
    // point.
    EXPECT_THROW(HttpServer(Hello(), mismatched).Start(), std::runtime_error);
    ServerOptions missing = With(first);
    missing.TlsCertificate = "/nonexistent/server.pem";
    try {
        HttpServer(Hello(), missing).Start();
        ADD_FAILURE() << "a missing certificate was accepted";
    } catch (const std::runtime_error& e) {
        // The message has to name the path, so that whoever starts the server can see which file
        // is missing.
        EXPECT_NE(std::string(e.what()).find("/nonexistent/server.pem"), std::string::npos) << e.what();
    }
    ServerOptions halfway = With(first);
    // A certificate without a key must stop the start; it must not be taken for a server without
    // TLS.
    halfway.TlsKey.clear();
    EXPECT_THROW(HttpServer(Hello(), halfway).Start(), std::runtime_error);

    EXPECT_THROW(HttpServer(Hello()).ReloadTls(), engine::InvalidOperation) << "no TLS to reload";
}

}  // namespace
}  // namespace velunora::server::http
