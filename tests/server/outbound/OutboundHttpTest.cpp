// Requests to the server's peers over https: a test CA made here (openssl), a peer on 127.0.0.1 with a
// certificate for "localhost" signed by it. The client talks to it when told to trust that CA, and
// refuses it under another name or without that CA.
#include "server/outbound/OutboundHttp.h"

#include <gtest/gtest.h>

#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "tests/support/TestCa.h"

using namespace velunora::server;
using velunora::testing::TestCa;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Answers every TLS connection with one JSON reply; connections whose handshake fails are dropped.
class TlsPeer {
  public:
    // Port 0 lets the system pick a free port, which Port() then reports. The acceptor is already
    // listening when the constructor returns, so a client may connect before Serve reaches accept.
    // The thread starts last, once the certificate and key are loaded.
    TlsPeer(const std::filesystem::path& cert, const std::filesystem::path& key)
        : tls(asio::ssl::context::tls_server),
          acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        tls.use_certificate_chain_file(cert.string());
        tls.use_private_key_file(key.string(), asio::ssl::context::pem);
        thread = std::thread([this] { Serve(); });
    }
    // Serve blocks in accept, so setting the flag alone would not wake it. The flag goes first,
    // then a throwaway connection makes accept return; the join must finish before the members the
    // thread uses are destroyed.
    ~TlsPeer() {
        stopping = true;
        beast::error_code ignored;
        tcp::socket poke(io);
        poke.connect(acceptor.local_endpoint(), ignored);
        thread.join();
    }
    std::uint16_t Port() const { return acceptor.local_endpoint().port(); }

  private:
    void Serve() {
        while (!stopping) {
            tcp::socket socket(io);
            beast::error_code ec;
            acceptor.accept(socket, ec);
            // A wake-up connection from the destructor ends here, and the loop condition then
            // stops the thread.
            if (ec || stopping) continue;
            beast::ssl_stream<tcp::socket> stream(std::move(socket), tls);
            stream.handshake(asio::ssl::stream_base::server, ec);
            // A client that rejects the certificate shows up as a handshake error; the peer moves
            // on and can serve the next connection.
            if (ec) continue;
            beast::flat_buffer buffer;
            http::request<http::string_body> request;
            http::read(stream, buffer, request, ec);
            if (ec) continue;
            http::response<http::string_body> reply{http::status::ok, 11};
            reply.set(http::field::content_type, "application/json");
            reply.body() = R"({"return":{"status":200}})";
            reply.keep_alive(false);
            // Sets Content-Length from the body, so it has to come after the body is filled in.
            reply.prepare_payload();
            http::write(stream, reply, ec);
            stream.shutdown(ec);
        }
    }

    // The order of these members matters: io is built before the acceptor that uses it and
    // destroyed after it.
    asio::io_context io;
    asio::ssl::context tls;
    tcp::acceptor acceptor;
    // Written by the test's thread and read by the serving thread, hence atomic.
    std::atomic<bool> stopping{false};
    std::thread thread;
};

class OutboundHttpsTest : public ::testing::Test {
  protected:
    // The CA and the certificate are made once and shared by the tests of this fixture; the
    // certificate names only localhost.
    static void SetUpTestSuite() {
        ca = new TestCa();
        pair = ca->Issue("peer", {"DNS:localhost"});
    }
    static void TearDownTestSuite() {
        delete ca;
        ca = nullptr;
    }
    // The host is both the address to connect to and the name the certificate must match. Without
    // trustTestCa, CaFile keeps its default and the test CA is unknown to the client.
    OutboundReply Post(const std::string& host, bool trustTestCa) {
        OutboundRequest request;
        request.Target = "/v1/verify/lookup.json";
        request.ContentType = "application/x-www-form-urlencoded";
        request.Body = "receptor=%2B989120000000&token=123456";
        request.Timeout = std::chrono::seconds(10);
        if (trustTestCa) request.CaFile = ca->CaFile();
        return PostOutbound(OutboundUrl::Parse("https://" + host + ":" + std::to_string(peer->Port())),
                            request);
    }
    // Each test gets its own peer and port; destroying the fixture stops its thread.
    void SetUp() override { peer = std::make_unique<TlsPeer>(pair.Certificate, pair.Key); }

    static TestCa* ca;
    static TestCa::Pair pair;
    std::unique_ptr<TlsPeer> peer;
};

TestCa* OutboundHttpsTest::ca = nullptr;
TestCa::Pair OutboundHttpsTest::pair;

TEST_F(OutboundHttpsTest, TalksToAPeerWhoseCertificateTheTrustedCaSigned) {
    auto reply = Post("localhost", true);
    EXPECT_EQ(reply.Status, 200u);
    EXPECT_EQ(reply.Body, R"({"return":{"status":200}})");
}

TEST_F(OutboundHttpsTest, RefusesACertificateForAnotherNameOrFromAnUnknownCa) {
    // The address reaches the same peer and the CA is trusted, so the name is the only thing left
    // to refuse.
    EXPECT_THROW(Post("127.0.0.1", true), OutboundError) << "the certificate names localhost only";
    // Here the name matches and only the trust in the CA is missing.
    EXPECT_THROW(Post("localhost", false), OutboundError) << "the system does not trust the test CA";
}

TEST(OutboundUrl, ReadsAndRefuses) {
    // With no port given, https means 443, and the trailing slash of the path is dropped.
    auto url = OutboundUrl::Parse("https://api.sms.example/v1/");
    EXPECT_TRUE(url.Tls);
    EXPECT_EQ(url.Port, 443);
    EXPECT_EQ(url.Host, "api.sms.example");
    EXPECT_EQ(url.Path, "/v1");
    EXPECT_EQ(OutboundUrl::Parse("http://[::1]:8080").Port, 8080);
    // Besides other schemes, credentials, queries and empty hosts, a port above 65535 such as
    // 70000 is refused rather than cut down to 16 bits.
    for (const char* bad : {"ftp://x", "https://u:p@h/", "http://h/v1?k=1", "http://:1", "http://h:70000"})
        EXPECT_THROW(OutboundUrl::Parse(bad), std::invalid_argument) << bad;
}

}  // namespace
