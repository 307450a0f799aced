// What a learner can make the server take in: numbers too large for a double and U+0000 are refused
// naming the field; a learner's stored words, summaries and conversation are bounded (413, nothing
// stored); sign-in is rate-limited with Retry-After; a session ends on sign-out.
#include <string>

#include <gtest/gtest.h>

#include "server/service/StorageLimits.h"
#include "tests/server/integration/LiveServer.h"
#include "tests/support/RawHttpClient.h"

namespace velunora::testing {
namespace {

class InputLimitsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server = new LiveServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override { token = server->SignIn(LiveServer::FreshPhone()); }

    // A body sent exactly as written.
    RawHttpClient::Reply Raw(std::string_view method, std::string_view path, const std::string& body) {
        RawHttpClient client(server->Port());
        return client.Exchange(std::string(method) + " " + std::string(path) +
                               " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                               "Authorization: Bearer " +
                               token + "\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\nConnection: close\r\n\r\n" + body);
    }

    static LiveServer* server;
    std::string token;
};

LiveServer* InputLimitsTest::server = nullptr;

TEST_F(InputLimitsTest, UnholdableNumbersAndNulCharactersAreRefusedNamingTheField) {
    struct Case {
        std::string_view method, path;
        std::string body, field;
    };
    const Case cases[] = {
        {"POST", "/vocab/review", R"({"word_id":1e400,"quality":3})", "field \"word_id\""},
        {"POST", "/vocab/review", R"({"word_id":1,"quality":-1e400})", "field \"quality\""},
        {"POST", "/vocab/add", R"({"word":"ca\u0000t"})", "field \"word\""},
        {"PUT", "/learner/profile", R"({"age_group":"adult","goal":"work\u0000","self_level":"A2"})",
         "field \"goal\""},
        {"POST", "/learner/session-summary", R"({"transcript":[{"role":"user","content":"a\u0000"}]})",
         "field \"transcript[0].content\""},
    };
    for (const Case& c : cases) {
        auto reply = Raw(c.method, c.path, c.body);
        EXPECT_EQ(reply.Status, 400u) << c.body << " → " << reply.Body;
        EXPECT_NE(nlohmann::json::parse(reply.Body)["error"].get<std::string>().find(c.field),
                  std::string::npos)
            << reply.Body;
    }
    EXPECT_TRUE(server->Get("/vocab/list", token).Json()["words"].empty());
}

TEST_F(InputLimitsTest, ALearnersStorageIsBounded) {
    // Words: the list is filled to the brim in the database, then one more is refused; a known one still
    // updates.
    server->Query(
        "WITH RECURSIVE n (i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < CAST(?2 AS BIGINT)) "
        "INSERT INTO vocab (learner_id, word, meaning_fa, example, created_at, due_at) "
        "SELECT CAST(?1 AS BIGINT), 'w' || CAST(i AS TEXT), '', '', 0, 0 FROM n",
        {server->LearnerId(token), std::int64_t{server::MaxWordsPerLearner}});
    auto refused = server->Call("POST", "/vocab/add", nlohmann::json{{"word", "another"}}, token);
    EXPECT_EQ(refused.Status, 413u);
    EXPECT_EQ(refused.Json()["error"], "too_many_words") << refused.Body;
    EXPECT_EQ(server->Call("POST", "/vocab/add", nlohmann::json{{"word", "w7"}}, token).Status, 200u);

    // Summaries: one too large, and one that would pass what the learner may keep.
    auto summary = [&](std::size_t bytes) {
        nlohmann::json body = {{"transcript", {{{"role", "user"}, {"content", std::string(bytes, 'a')}}}},
                               {"placement", false}};
        return server->Call("POST", "/learner/session-summary", body, token);
    };
    auto tooLarge = summary(server::MaxSummaryBytes);
    EXPECT_EQ(tooLarge.Status, 413u) << tooLarge.Body;
    const std::size_t each = server::MaxSummaryBytes - 100;
    std::size_t stored = 0;
    for (int i = 0; stored + each <= server::MaxSummaryBytesPerLearner; ++i, stored += each + 40)
        ASSERT_EQ(summary(each).Status, 200u) << "summary " << i;
    auto full = summary(each);
    EXPECT_EQ(full.Status, 413u);
    EXPECT_EQ(full.Json()["error"], "storage_full") << full.Body;

    // The conversation sent with a turn.
    nlohmann::json turns = nlohmann::json::array();
    for (std::size_t i = 0; i <= server::MaxConversationTurns; ++i)
        turns.push_back({{"role", i % 2 ? "assistant" : "user"}, {"content", "hi"}});
    turns.push_back({{"role", "user"}, {"content", "hi"}});
    auto chat = server->Call("POST", "/chat/stream", nlohmann::json{{"messages", turns}}, token);
    EXPECT_EQ(chat.Status, 413u) << chat.Body.substr(0, 200);
}

TEST_F(InputLimitsTest, LogoutEndsTheSession) {
    EXPECT_EQ(server->Call("POST", "/auth/logout", nlohmann::json::object(), token).Status, 200u);
    EXPECT_EQ(server->Get("/wallet", token).Status, 401u);
    EXPECT_EQ(server->Call("POST", "/auth/logout", nlohmann::json::object(), token).Status, 401u);
}

TEST(SignInLimits, OneAddressCannotSendCodesInBulk) {
    LiveServer server(true, {"--otp-requests-per-address", "18"});  // three at once
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(
            server.Call("POST", "/auth/request-otp", nlohmann::json{{"phone", LiveServer::FreshPhone()}})
                .Status,
            200u);
    auto refused =
        server.Call("POST", "/auth/request-otp", nlohmann::json{{"phone", LiveServer::FreshPhone()}});
    EXPECT_EQ(refused.Status, 429u);
    // The bucket refills one code every 200 s from the moment it was drained; the calls themselves take
    // real time, more on a loaded machine or a networked store.
    EXPECT_NEAR(std::stoi(refused.Header("Retry-After").value_or("-1")), 200, 3);
    EXPECT_EQ(refused.Json()["error"], "too_many_requests");
}

}  // namespace
}  // namespace velunora::testing
