// The client and the real velunora-server over HTTPS, with a CA made for the test: a sign-in and a
// streamed turn succeed when the certificate names the address; a certificate for another name, or from
// an authority the client was not told to trust, is refused. SIGHUP gives new handshakes a new pair
// while open connections go on, and a pair that cannot be used is refused with the old one kept.
#include <csignal>
#include <filesystem>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "tests/backend/ApiClientFixture.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCa.h"

using namespace tutor;
using velunora::testing::ServerProcess;
using velunora::testing::TestCa;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// These tests start the server binary over HTTPS and check which certificates a client accepts.
// The suite makes one CA and two pairs, one for the local address and one for another name; a test
// serves a pair and connects with a client that may or may not have the CA file. A refused
// handshake appears as a failed request with status 0, so the tests compare statuses and not TLS
// errors. The reload test also holds a raw TLS connection open across SIGHUP.
const std::filesystem::path ServerBinary = std::filesystem::path(VELUNORA_BINARY_DIR) / "bin/velunora-server";

// The CA and its pairs are made once and shared by the tests, which only read them; the reload
// test works on copies. Each test starts its own server.
class HttpsTest : public tutor::testing::ApiClientTest {
  protected:
    static void SetUpTestSuite() {
        ca = new TestCa();
        // The local host is named both as a DNS name and as an IP address, because a URL with a
        // numeric address is matched against the IP entries and not the DNS ones.
        here = ca->Issue("here", {"DNS:localhost", "IP:127.0.0.1"});
        elsewhere = ca->Issue("elsewhere", {"DNS:tutor.school.example"});
    }
    static void TearDownTestSuite() {
        delete ca;
        ca = nullptr;
    }

    // The caller owns the process. Its data and SMS spool lie in the fixture's temporary folder,
    // so tests do not see each other's accounts, and a reply delay of 0 keeps the streamed turn
    // short.
    std::unique_ptr<ServerProcess> Serve(const TestCa::Pair& pair) {
        ServerProcess::Options options;
        options.Https = true;
        return std::make_unique<ServerProcess>(
            ServerBinary,
            std::vector<std::string>{"--dev", "--data", (dir / "server").string(), "--sms-spool",
                                     (dir / "sms").string(), "--reply-delay-ms", "0", "--tls-cert",
                                     pair.Certificate.string(), "--tls-key", pair.Key.string()},
            options);
    }
    ApiClient TrustingClient(const ServerProcess& backend) {
        ApiClient api = Client(backend.Url());
        // The CA file is set before the first request, so the first handshake already uses it.
        api.CaFile = ca->CaFile();
        return api;
    }
    // The status the task's request failed with, or -1 when it did not fail.
    template <typename T>
    static int FailedStatus(engine::Task<T> task) {
        engine::Scheduler::Main().RunUntil([&] { return task.IsDone(); });
        try {
            task.Result();
        } catch (const HttpStatusError& e) {
            return e.Status();
        }
        // Status 0 already means that no HTTP answer came, so success needs a value outside the
        // statuses. An exception of another type is not caught and fails the test.
        return -1;
    }
    // A pointer lets the CA be made in SetUpTestSuite and not during static initialisation.
    static TestCa* ca;
    static TestCa::Pair here;
    static TestCa::Pair elsewhere;
};

TestCa* HttpsTest::ca = nullptr;
TestCa::Pair HttpsTest::here;
TestCa::Pair HttpsTest::elsewhere;

// One keep-alive connection that trusts the test CA but does not check the name, to see that a
// connection opened before a reload outlives it.
class OpenConnection {
  public:
    // Connects and completes the handshake, throwing if either fails, so an object that exists has
    // a working TLS session. The chain is checked against the CA file alone.
    OpenConnection(std::uint16_t port, const std::filesystem::path& caFile)
        : tls(asio::ssl::context::tls_client), stream(io, tls) {
        tls.load_verify_file(caFile.string());
        stream.set_verify_mode(asio::ssl::verify_peer);
        beast::get_lowest_layer(stream).connect({asio::ip::make_address("127.0.0.1"), port});
        stream.handshake(asio::ssl::stream_base::client);
    }
    // Sends an HTTP/1.1 request and reads the whole reply, which leaves the connection ready for
    // the next call. Bytes read past one reply stay in the member buffer, so a buffer local to
    // this method could lose them.
    unsigned Get(const std::string& target) {
        http::request<http::empty_body> request{http::verb::get, target, 11};
        request.set(http::field::host, "127.0.0.1");
        request.keep_alive(true);
        http::write(stream, request);
        http::response<http::string_body> reply;
        http::read(stream, buffer, reply);
        return reply.result_int();
    }
    // Returns the subject of the certificate the peer showed in this session, or an empty string
    // if there is none. SSL_get1_peer_certificate hands over a reference of its own, which
    // X509_free must release; a subject longer than the array is cut.
    std::string PeerNames() {
        X509* peer = SSL_get1_peer_certificate(stream.native_handle());
        std::string text;
        if (peer) {
            char name[256];
            X509_NAME_oneline(X509_get_subject_name(peer), name, sizeof name);
            text = name;
            X509_free(peer);
        }
        return text;
    }

  private:
    // The stream refers to both the io_context and the TLS context, so they are declared first:
    // built before it and destroyed after it.
    asio::io_context io;
    asio::ssl::context tls;
    beast::ssl_stream<beast::tcp_stream> stream;
    beast::flat_buffer buffer;
};

TEST_F(HttpsTest, SignInAndAStreamedTurn) {
    auto backend = Serve(here);
    ASSERT_TRUE(backend->Url().starts_with("https://"));
    ApiClient api = TrustingClient(*backend);
    // The number is typed with spaces here and without them in VerifyOtp; both must reach the same
    // pending code.
    OtpResponse otp = engine::RunSync(api.RequestOtp("0912 765 4321"));
    ASSERT_EQ(otp.dev_code.size(), 6u);
    engine::RunSync(api.VerifyOtp("09127654321", otp.dev_code));
    ASSERT_TRUE(api.IsLoggedIn());

    ChatRequest body;
    // "goed" is the one planted mistake, so exactly one correction containing "went" is expected.
    body.messages.push_back({"user", "Yesterday I goed to the park with my friend."});
    body.character.name = "Vela";
    std::vector<SentenceEvent> sentences;
    std::vector<CorrectionEvent> corrections;
    std::optional<DoneEvent> done;
    engine::RunSync(api.StreamChat(
        body, [&](const SentenceEvent& e) { sentences.push_back(e); },
        [&](const CorrectionEvent& e) { corrections.push_back(e); }, [&](const DoneEvent& e) { done = e; },
        {}));
    EXPECT_FALSE(sentences.empty());
    ASSERT_EQ(corrections.size(), 1u);
    EXPECT_NE(corrections[0].sentence.find("went"), std::string::npos);
    ASSERT_TRUE(done.has_value());
    EXPECT_GE(done->credits_charged, 1);

    // This client gets no CA file, so the same server that has just served a whole turn is
    // refused.
    ApiClient untrusting = Client(backend->Url());
    EXPECT_EQ(FailedStatus(untrusting.GetScenarios()), 0) << "the system's store does not know the test CA";
}

TEST_F(HttpsTest, RefusesACertificateForAnotherName) {
    auto backend = Serve(elsewhere);
    // The CA is trusted here, which leaves the name as the reason for the refusal. A POST and a
    // list fetch are both tried, as they take different paths through the client.
    ApiClient api = TrustingClient(*backend);
    EXPECT_EQ(FailedStatus(api.RequestOtp("09127654321")), 0);
    EXPECT_EQ(FailedStatus(api.GetScenarios()), 0);
}

TEST_F(HttpsTest, HangupReloadsThePairWithoutDroppingConnections) {
    // The server is given these two paths once and reads them again on SIGHUP, so the test swaps
    // the files' contents and never the paths.
    TestCa::Pair live{dir / "live.pem", dir / "live.key"};
    auto install = [&](const TestCa::Pair& pair) {
        std::filesystem::copy_file(pair.Certificate, live.Certificate,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(pair.Key, live.Key, std::filesystem::copy_options::overwrite_existing);
    };
    install(elsewhere);
    auto backend = Serve(live);
    ApiClient api = TrustingClient(*backend);
    EXPECT_EQ(FailedStatus(api.RequestOtp("09127654331")), 0) << "the first certificate names another host";
    // Opened while the first pair is in use. It succeeds where the client above was refused,
    // because this connection does not compare names.
    OpenConnection before(backend->Port(), ca->CaFile());
    EXPECT_EQ(before.Get("/models/manifest"), 200u);

    install(here);
    backend->Process().Signal(SIGHUP);
    // The signal returns before the server has handled it, so the test waits for the log line; a
    // request sent earlier could still meet the old certificate.
    ASSERT_TRUE(backend->Process().WaitForOutput("TLS certificate reloaded")) << backend->Process().Output();
    EXPECT_EQ(FailedStatus(api.RequestOtp("09127654332")), -1) << "new handshakes use the new certificate";
    EXPECT_EQ(before.Get("/models/manifest"), 200u) << "the connection opened before the reload goes on";
    // A peer certificate belongs to its session, so the old connection goes on showing the one
    // from its own handshake.
    EXPECT_NE(before.PeerNames().find("elsewhere"), std::string::npos) << "with the pair it began with";

    // A key of another certificate: refused, and the pair in use stays.
    std::filesystem::copy_file(elsewhere.Key, live.Key, std::filesystem::copy_options::overwrite_existing);
    // The certificate file still holds the valid local one and only the key was replaced, so the
    // two no longer match.
    backend->Process().Signal(SIGHUP);
    ASSERT_TRUE(backend->Process().WaitForOutput("the new TLS pair is refused")) << backend->Process().Output();
    // Success shows that the earlier local pair is still served to new handshakes.
    EXPECT_EQ(FailedStatus(api.RequestOtp("09127654333")), -1);
    // A PEM key has these words in its header, so finding them would mean that the refusal had
    // logged the key.
    EXPECT_EQ(backend->Process().Output().find("PRIVATE KEY"), std::string::npos);
    EXPECT_TRUE(backend->Process().IsRunning());
}

}  // namespace
