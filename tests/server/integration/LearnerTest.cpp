// Wallet, learner state, profile and session summaries (placement level, streak), and that one learner
// never sees or changes another's data.
#include <gtest/gtest.h>

#include "tests/server/integration/LiveServer.h"

namespace velunora::testing {
namespace {

// The server is shared by the suite, but there is no common token: every test signs in its own
// learners with fresh phones and so starts from an untouched account.
class LearnerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server = new LiveServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    static LiveServer* server;

    // Builds a transcript of question and answer pairs, so Conversation(5) holds ten messages and
    // uses each answer once; beyond five turns the answers repeat. The first answer is correct
    // English and the other four hold mistakes, which the placement test relies on for weak
    // points.
    static nlohmann::json Conversation(int learnerTurns) {
        nlohmann::json transcript = nlohmann::json::array();
        const char* answers[] = {"My name is Sara and I live in Tehran.", "I goed to school yesterday.",
                                 "She like music very much.", "I am agree with you.", "I work in a office."};
        for (int i = 0; i < learnerTurns; ++i) {
            transcript.push_back({{"role", "assistant"}, {"content", "Tell me about yourself."}});
            transcript.push_back({{"role", "user"}, {"content", answers[i % 5]}});
        }
        return transcript;
    }
};

LiveServer* LearnerTest::server = nullptr;

TEST_F(LearnerTest, NewLearnerStartsWithTheFreeBalanceAndAnEmptyState) {
    std::string token = server->SignIn(LiveServer::FreshPhone());
    auto wallet = server->Get("/wallet", token);
    ASSERT_EQ(wallet.Status, 200u);
    EXPECT_EQ(wallet.Json(),
              (nlohmann::json{{"balance", 80}, {"available", 80}, {"credits_per_minute", 8.0}}));
    // Sixteen characters are exactly "application/json", so a charset after it does not matter. A
    // missing header becomes an empty text and fails the comparison.
    EXPECT_EQ(wallet.Header("Content-Type").value_or("").substr(0, 16), "application/json");

    auto state = server->Get("/learner/state", token);
    ASSERT_EQ(state.Status, 200u);
    // Comparing the whole object fixes the shape of the state as well: a new learner gets empty
    // texts and lists, not nulls or missing fields.
    EXPECT_EQ(state.Json(), (nlohmann::json{{"age_group", ""},
                                            {"goal", ""},
                                            {"cefr_level", ""},
                                            {"placement_done", false},
                                            {"summary", ""},
                                            {"weak_points", nlohmann::json::array()},
                                            {"vocab", nlohmann::json::array()},
                                            {"streak_days", 0}}));
}

TEST_F(LearnerTest, ProfileTakesTheKnownValuesOnly) {
    std::string token = server->SignIn(LiveServer::FreshPhone());
    // The age group and the level come from fixed sets, while the goal is free text within a
    // length limit.
    nlohmann::json good = {{"age_group", "child"}, {"goal", "fun: movies and music"}, {"self_level", "A2"}};
    auto saved = server->Call("PUT", "/learner/profile", good, token);
    ASSERT_EQ(saved.Status, 200u) << saved.Body;
    EXPECT_EQ(saved.Json()["age_group"], "child");
    EXPECT_EQ(saved.Json()["goal"], "fun: movies and music");
    EXPECT_EQ(saved.Json()["cefr_level"], "A2") << "the learner's own estimate until placement";
    EXPECT_FALSE(saved.Json()["placement_done"].get<bool>());
    // The answer to saving is the state itself, so a client need not fetch it again.
    EXPECT_EQ(server->Get("/learner/state", token).Json(), saved.Json());

    // Each body breaks one rule: an unknown age group, a level above the accepted ones, a level in
    // lower case, an empty goal, a goal of 300 characters, a missing level, and a number where
    // text belongs.
    nlohmann::json bad[] = {
        {{"age_group", "baby"}, {"goal", "travel"}, {"self_level", "A1"}},
        {{"age_group", "adult"}, {"goal", "travel"}, {"self_level", "C2"}},
        {{"age_group", "adult"}, {"goal", "travel"}, {"self_level", "a1"}},
        {{"age_group", "adult"}, {"goal", ""}, {"self_level", "A1"}},
        {{"age_group", "adult"}, {"goal", std::string(300, 'x')}, {"self_level", "A1"}},
        {{"age_group", "adult"}, {"goal", "travel"}},
        {{"age_group", 3}, {"goal", "travel"}, {"self_level", "A1"}},
    };
    for (const auto& body : bad) {
        // The requests use the learner with the good profile, so that a half-applied one would
        // show in the state read after the loop.
        auto reply = server->Call("PUT", "/learner/profile", body, token);
        EXPECT_EQ(reply.Status, 400u) << body.dump();
        EXPECT_TRUE(reply.Json()["error"].is_string()) << reply.Body;
    }
    EXPECT_EQ(server->Get("/learner/state", token).Json()["age_group"], "child")
        << "bad requests changed nothing";
    // Without a body the request still goes out with Content-Length 0, so this checks an empty
    // body, not a malformed one.
    auto broken = server->Call("PUT", "/learner/profile", std::nullopt, token);
    EXPECT_EQ(broken.Status, 400u);
}

// Five answers are given with the placement flag set, then one more conversation without it.
TEST_F(LearnerTest, PlacementSummarySetsTheLevelAndKeepsTheTranscript) {
    std::string token = server->SignIn(LiveServer::FreshPhone());
    auto reply = server->Call("POST", "/learner/session-summary",
                              nlohmann::json{{"transcript", Conversation(5)}, {"placement", true}}, token);
    ASSERT_EQ(reply.Status, 200u) << reply.Body;
    auto state = reply.Json();
    EXPECT_TRUE(state["placement_done"].get<bool>());
    EXPECT_TRUE(std::string("A1 A2 B1 B2 C1").find(state["cefr_level"].get<std::string>()) !=
                std::string::npos)
        << state.dump();
    EXPECT_FALSE(state["summary"].get<std::string>().empty());
    EXPECT_FALSE(state["weak_points"].empty()) << "the answers hold typical errors";
    EXPECT_EQ(state["streak_days"], 1);

    // The transcript is not part of the state, so the stored row is read from the database. Query
    // returns every column as text, hence "1" for the flag.
    auto rows = server->Query("SELECT placement, transcript FROM session_summaries WHERE learner_id = ?1",
                              {server->LearnerId(token)});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "1");
    // The stored text is parsed before comparing, so spacing and the order of keys do not matter.
    EXPECT_EQ(nlohmann::json::parse(rows[0][1]), Conversation(5));

    // A later free conversation does not undo the placement.
    auto free = server->Call("POST", "/learner/session-summary",
                             nlohmann::json{{"transcript", Conversation(1)}, {"placement", false}}, token);
    EXPECT_EQ(free.Json()["cefr_level"], state["cefr_level"]);
    EXPECT_TRUE(free.Json()["placement_done"].get<bool>());
}

// The placement flag alone is not enough: with nothing from the learner there is no level to set
// and no day of practice to count.
TEST_F(LearnerTest, PlacementWithoutAnswersSetsNothing) {
    std::string token = server->SignIn(LiveServer::FreshPhone());
    nlohmann::json onlyTutor =
        nlohmann::json::array({{{"role", "assistant"}, {"content", "Hi! What is your name?"}}});
    auto reply = server->Call("POST", "/learner/session-summary",
                              nlohmann::json{{"transcript", onlyTutor}, {"placement", true}}, token);
    ASSERT_EQ(reply.Status, 200u);
    EXPECT_FALSE(reply.Json()["placement_done"].get<bool>());
    EXPECT_EQ(reply.Json()["streak_days"], 0) << "nothing was exchanged";
    // Only the role is unusual here, so the 400 shows that a transcript cannot bring in a "system"
    // message.
    auto badRole =
        server->Call("POST", "/learner/session-summary",
                     nlohmann::json{{"transcript", {{{"role", "system"}, {"content", "x"}}}}}, token);
    EXPECT_EQ(badRole.Status, 400u);
}

// The clock is not touched; PassTime moves the stored days back instead. The streak goes 1, 1,
// then 2 and 3 after a day each, and after two days it drops to 0 because yesterday is empty.
TEST_F(LearnerTest, StreakCountsConsecutivePracticeDays) {
    std::string token = server->SignIn(LiveServer::FreshPhone());
    // Sends one short conversation and returns the streak from the reply. The placement flag is
    // left out, which the server accepts.
    auto practise = [&] {
        return server
            ->Call("POST", "/learner/session-summary", nlohmann::json{{"transcript", Conversation(1)}}, token)
            .Json()["streak_days"]
            .get<int>();
    };
    EXPECT_EQ(practise(), 1);
    EXPECT_EQ(practise(), 1) << "the same day counts once";
    server->PassTime(86400);
    // Reading the state does not count as practice. The last practice was yesterday, so the streak
    // still stands at 1 and can be continued today.
    EXPECT_EQ(server->Get("/learner/state", token).Json()["streak_days"], 1) << "alive until today ends";
    EXPECT_EQ(practise(), 2);
    server->PassTime(86400);
    EXPECT_EQ(practise(), 3);
    server->PassTime(2 * 86400);
    EXPECT_EQ(server->Get("/learner/state", token).Json()["streak_days"], 0) << "a day was missed";
    EXPECT_EQ(practise(), 1);
}

// Sara gets a profile, a word, an order and an unusual balance; Omid then asks for each of them
// with his own token.
TEST_F(LearnerTest, OneLearnerNeverSeesAnothersData) {
    std::string sara = server->SignIn(LiveServer::FreshPhone());
    std::string omid = server->SignIn(LiveServer::FreshPhone());
    server->Call("PUT", "/learner/profile",
                 nlohmann::json{{"age_group", "teen"}, {"goal", "work"}, {"self_level", "B1"}}, sara);
    auto card = server->Call("POST", "/vocab/add", nlohmann::json{{"word", "apple"}}, sara).Json();
    auto order =
        server->Call("POST", "/payments/zarinpal/start", nlohmann::json{{"product_id", "credits_240"}}, sara)
            .Json();
    // 55 differs from the starting 80, so a mix-up of the two wallets would show in either
    // direction.
    server->SetBalance(sara, 55);

    EXPECT_EQ(server->Get("/learner/state", omid).Json()["goal"], "");
    EXPECT_EQ(server->Get("/wallet", omid).Json()["balance"], 80);
    EXPECT_EQ(server->Get("/vocab/list", omid).Json()["total"], 0);
    EXPECT_EQ(server->Get("/vocab/due?limit=10", omid).Json()["total"], 0);
    // The card id is a real one that belongs to Sara. The answer is 404, the same as for something
    // that does not exist.
    auto review =
        server->Call("POST", "/vocab/review", nlohmann::json{{"word_id", card["id"]}, {"quality", 5}}, omid);
    EXPECT_EQ(review.Status, 404u);
    auto peek = server->Get("/payments/orders/" + std::to_string(order["order_id"].get<int>()), omid);
    EXPECT_EQ(peek.Status, 404u);

    EXPECT_EQ(server->Get("/vocab/list", sara).Json()["words"][0]["status"], "new")
        << "the review did not touch it";
    // The owner can open the same order, so the 404 above came from who was asking and not from a
    // wrong id.
    EXPECT_EQ(server->Get("/payments/orders/" + std::to_string(order["order_id"].get<int>()), sara).Status,
              200u);
    EXPECT_EQ(server->Get("/wallet", sara).Json()["balance"], 55);
}

}  // namespace
}  // namespace velunora::testing
