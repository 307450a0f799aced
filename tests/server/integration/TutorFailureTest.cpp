// The backend in-process with stand-in tutors, for what the built-in tutor never does: failing, and
// replies whose shape the test chooses.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/io/Sqlite.h"
#include "server/http/HttpServer.h"
#include "server/service/Backend.h"
#include "server/service/ChatPricing.h"
#include "tests/server/integration/LiveServer.h"
#include "tests/support/RawHttpClient.h"
#include "tests/support/TempDir.h"

namespace velunora::testing {
namespace {

using namespace velunora::server;

// Runs the backend and its HTTP server inside the test process, with a tutor that returns a fixed
// reply or throws. Start has to come first in each test: it hands the tutor to the backend, serves
// the backend's routes, and signs in to obtain the token that Chat and Wallet send. Requests still
// travel over a real socket, so tests judge the event stream and the wallet as a client sees them,
// and look at the tutor directly only for the request it was given.
class ScriptedTutor : public ITutor {
  public:
    explicit ScriptedTutor(std::optional<TutorReply> reply) : reply(std::move(reply)) {}
    TutorReply Reply(const TutorRequest& request) override {
        // Stored before the throw, so the request can be inspected after a failing turn too.
        last = request;
        if (!reply) throw std::runtime_error("model offline");
        return *reply;
    }
    std::optional<TutorReply> reply;
    TutorRequest last;
};

class TutorFailureTest : public ::testing::Test {
  protected:
    void Start(std::optional<TutorReply> reply) {
        auto owned = std::make_unique<ScriptedTutor>(std::move(reply));
        // Taken before the move below leaves owned empty; it is how a test reads the last request
        // later.
        tutor = owned.get();
        ServerConfig config;
        config.Data = dir / "data";
        config.SmsSpool = dir / "sms";
        config.Dev = true;
        backend = std::make_unique<Backend>(config, std::move(owned));
        http::ServerOptions options;
        server = std::make_unique<http::HttpServer>(backend->Routes(), options);
        server->Start();
        token = SignIn();
    }

    RawHttpClient::Reply Post(const std::string& path, const std::string& body,
                              const std::string& bearer = "") {
        RawHttpClient client(server->Port());
        std::string auth = bearer.empty() ? "" : "Authorization: Bearer " + bearer + "\r\n";
        // Content-Length is the size in bytes, as HTTP requires, which matters once a body holds
        // non-ASCII text. Each call uses a connection of its own.
        return client.Exchange("POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" +
                               auth + "Content-Length: " + std::to_string(body.size()) +
                               "\r\nConnection: close\r\n\r\n" + body);
    }
    // The fixed phone number can be reused because each test has its own data directory.
    std::string SignIn() {
        auto code =
            nlohmann::json::parse(Post("/auth/request-otp", R"({"phone":"09120000001"})").Body)["dev_code"];
        auto login =
            Post("/auth/verify-otp", nlohmann::json{{"phone", "09120000001"}, {"code", code}}.dump());
        return nlohmann::json::parse(login.Body)["token"];
    }
    std::string Chat(const std::string& says) {
        // The extra pair of braces around the message makes messages an array of one object.
        nlohmann::json body = {{"messages", {{{"role", "user"}, {"content", says}}}},
                               {"character", {{"name", ""}, {"persona", "Calm."}}},
                               {"scenario_id", "cafe"},
                               {"placement", false}};
        auto reply = Post("/chat/stream", body.dump(), token);
        // Holds for failing tutors too: the failure is reported as an event inside a 200 stream.
        EXPECT_EQ(reply.Status, 200u);
        return reply.Body;
    }
    nlohmann::json Wallet() {
        RawHttpClient client(server->Port());
        return nlohmann::json::parse(client.Get("/wallet", "Authorization: Bearer " + token + "\r\n").Body);
    }
    int Balance() { return Wallet()["balance"]; }

    // Declared first so that it is destroyed last: the server goes before the backend whose routes
    // it serves, and the directory outlives both.
    TempDir dir;
    ScriptedTutor* tutor = nullptr;
    std::unique_ptr<Backend> backend;
    std::unique_ptr<http::HttpServer> server;
    std::string token;
};

TEST_F(TutorFailureTest, FailingTutorSendsAnErrorEventAndChargesNothing) {
    Start(std::nullopt);
    auto events = ParseEvents(Chat("Hello there"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "error");
    EXPECT_EQ(Balance(), 80);
    // The balance alone would not reveal a hold left behind; available would then be lower than
    // 80.
    EXPECT_EQ(Wallet()["available"], 80) << "what the turn held is free again";
}

TEST_F(TutorFailureTest, AReplyLongerThanATurnMayBeIsChargedNoMoreThanWasHeld) {
    std::string rambling;
    // Three times the word limit, so an uncapped charge would exceed what was held.
    for (int i = 0; i < 3 * server::MaxReplyWords; ++i)
        rambling += "word ";
    Start(TutorReply{{{"Neutral", rambling}}, std::nullopt});
    auto events = ParseEvents(Chat("Hi"));
    ASSERT_EQ(events.back().first, "done");
    // Asks the pricing code for the bound, so the test follows a change to the limits.
    int most = server::MostCreditsForTurn("Hi", 8.0);
    EXPECT_EQ(nlohmann::json::parse(events.back().second)["credits_charged"], most);
    EXPECT_EQ(Balance(), 80 - most);
}

TEST_F(TutorFailureTest, RequestReachesTheTutorAndEveryCorrectionIsPassedOn) {
    Start(TutorReply{{{"Happy", "Welcome to the cafe!"}, {"Thinking", "What would you like?"}},
                     TutorCorrection{"I would like a coffee.", "بهتر است بگویی «I would like»."}});
    auto events = ParseEvents(Chat("I want coffee"));
    // Two sentences, the correction, then done, in that order.
    ASSERT_EQ(events.size(), 4u);
    // Compared as exact text, so key order and spacing matter here; the correction below is parsed
    // first and compared by content.
    EXPECT_EQ(events[0], (std::pair<std::string, std::string>{
                             "sentence", R"({"emotion":"Happy","text":"Welcome to the cafe!"})"}));
    EXPECT_EQ(events[1].first, "sentence");
    EXPECT_EQ(
        nlohmann::json::parse(events[2].second),
        (nlohmann::json{{"sentence", "I would like a coffee."}, {"tip", "بهتر است بگویی «I would like»."}}));
    auto done = nlohmann::json::parse(events[3].second);
    EXPECT_EQ(done["credits_charged"], 1) << "a dozen words are far less than a minute";
    // 80 less the one credit charged.
    EXPECT_EQ(done["balance"], 79);

    EXPECT_EQ(tutor->last.characterName, "Vela") << "an empty name falls back to the default";
    EXPECT_EQ(tutor->last.persona, "Calm.");
    EXPECT_EQ(tutor->last.scenarioId, "cafe");
    ASSERT_EQ(tutor->last.messages.size(), 1u);
    EXPECT_EQ(tutor->last.messages[0].content, "I want coffee");
}

TEST_F(TutorFailureTest, EmptyReplyCountsAsAFailure) {
    // An engaged optional holding no sentences: the tutor returns normally instead of throwing, so
    // this isn't the same case as std::nullopt.
    Start(TutorReply{});
    auto events = ParseEvents(Chat("Hello"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "error");
    EXPECT_EQ(Balance(), 80);
}

}  // namespace
}  // namespace velunora::testing
