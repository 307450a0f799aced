// A conversation turn over /chat/stream from a real server: the exact event framing, the order
// sentences → correction → done, the charge, and 402 before anything streams at zero balance.
#include <gtest/gtest.h>

#include "tests/server/integration/LiveServer.h"

namespace velunora::testing {
namespace {

// The server is shared, but each test has a new learner with 80 credits. Tests that compare with
// 80 rely on this and on no earlier turn having been charged.
class ChatTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server = new LiveServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    static LiveServer* server;

    void SetUp() override { token = server->SignIn(LiveServer::FreshPhone()); }

    // Puts a tutor greeting before the learner's words, so the server gets a conversation already
    // begun, whose last message is the learner's.
    LiveServer::Reply Chat(const std::string& learnerSays, const std::string& scenario = "",
                           bool placement = false) {
        // In these nested braces a list made up only of pairs that begin with a string becomes an
        // object, and other lists become arrays. `messages` is thus an array of two objects.
        nlohmann::json body = {{"messages",
                                {{{"role", "assistant"}, {"content", "Hi! How are you?"}},
                                 {{"role", "user"}, {"content", learnerSays}}}},
                               {"character", {{"name", "Vela"}, {"persona", "Warm and patient."}}},
                               {"scenario_id", scenario},
                               {"placement", placement}};
        return server->Call("POST", "/chat/stream", body, token);
    }

    std::string token;
};

LiveServer* ChatTest::server = nullptr;

TEST_F(ChatTest, StreamsSentencesThenCorrectionThenDone) {
    auto reply = Chat("Yesterday I goed to the park with my friends.");
    ASSERT_EQ(reply.Status, 200u) << reply.Body;
    // The first 17 characters are exactly the media type, so a charset after it is allowed. A
    // missing header becomes "" and fails the comparison instead of the access.
    EXPECT_EQ(reply.Header("Content-Type").value_or("").substr(0, 17), "text/event-stream");
    EXPECT_EQ(reply.Header("Transfer-Encoding").value_or(""), "chunked");
    // Every block is exactly "event: NAME\ndata: JSON\n\n".
    auto events = ParseEvents(reply.Body);
    // Each parsed event is written out again and compared at `pos`, which then moves past it.
    // Ending at the body's size proves that nothing stands between or after the blocks that the
    // parser might have skipped.
    std::size_t pos = 0;
    for (const auto& [name, data] : events) {
        std::string block = "event: " + name + "\ndata: " + data + "\n\n";
        EXPECT_EQ(reply.Body.compare(pos, block.size(), block), 0) << reply.Body;
        pos += block.size();
    }
    EXPECT_EQ(pos, reply.Body.size());

    ASSERT_GE(events.size(), 3u) << reply.Body;
    std::size_t i = 0;
    // The spaces at both ends and around the searched word make it match whole names only: a
    // shortened one such as "Happ" isn't found.
    const std::string emotions = " Neutral Happy Encouraging Thinking Surprised Concerned ";
    // The index outlives the loop and then points at the first event that isn't a sentence, where
    // the correction is expected.
    for (; i < events.size() && events[i].first == "sentence"; ++i) {
        auto sentence = nlohmann::json::parse(events[i].second);
        EXPECT_NE(emotions.find(" " + sentence["emotion"].get<std::string>() + " "), std::string::npos);
        EXPECT_FALSE(sentence["text"].get<std::string>().empty());
    }
    EXPECT_GE(i, 1u);
    EXPECT_LE(i, 4u);
    ASSERT_LT(i, events.size());
    ASSERT_EQ(events[i].first, "correction") << reply.Body;
    auto correction = nlohmann::json::parse(events[i].second);
    EXPECT_NE(correction["sentence"].get<std::string>().find("went"), std::string::npos) << correction.dump();
    EXPECT_FALSE(correction["tip"].get<std::string>().empty());
    // Exactly two events follow the sentences. With three sentences `i` is 3, the correction is
    // event 3, done is event 4, and the size must be 5.
    ASSERT_EQ(i + 2, events.size());
    ASSERT_EQ(events[i + 1].first, "done");
    auto done = nlohmann::json::parse(events[i + 1].second);
    int charged = done["credits_charged"];
    EXPECT_GE(charged, 1);
    // The balance in the stream and the one the wallet reports afterwards must both show the
    // charge, so the app can use the streamed value without asking again.
    EXPECT_EQ(done["balance"], 80 - charged);
    EXPECT_EQ(server->Get("/wallet", token).Json()["balance"], 80 - charged);
    EXPECT_EQ(server->Get("/learner/state", token).Json()["streak_days"], 1) << "a turn counts as practice";
}

// The goal from the learner's profile reaches the tutor, which opens a free talk with it.
TEST_F(ChatTest, TheTutorKnowsTheGoalFromTheProfile) {
    nlohmann::json profile = {{"age_group", "adult"}, {"goal", "travel"}, {"self_level", "A2"}};
    ASSERT_EQ(server->Call("PUT", "/learner/profile", profile, token).Status, 200u);
    std::string spoken;
    for (const auto& [name, data] : ParseEvents(Chat("hello").Body)) {
        // The sentences are joined with spaces, so it doesn't matter which of them mentions the
        // goal.
        if (name == "sentence") spoken += nlohmann::json::parse(data)["text"].get<std::string>() + " ";
    }
    EXPECT_NE(spoken.find("for travel"), std::string::npos) << spoken;
}

TEST_F(ChatTest, CorrectLearnerEnglishGetsNoCorrection) {
    auto events = ParseEvents(Chat("I went to the park with my friends yesterday.", "introductions").Body);
    // Without this check an empty stream would pass the loop below and make back() invalid.
    ASSERT_FALSE(events.empty());
    for (const auto& [name, data] : events)
        EXPECT_NE(name, "correction") << data;
    EXPECT_EQ(events.back().first, "done");
}

TEST_F(ChatTest, ChargesByTheLengthOfTheExchange) {
    // Sets the balance anew before each turn, so neither is refused for lack of credits and the
    // first charge can't affect the second. The charge is read from the last event.
    auto charge = [&](const std::string& says) {
        server->SetBalance(token, 1000);
        return nlohmann::json::parse(ParseEvents(Chat(says).Body).back().second)["credits_charged"]
            .get<int>();
    };
    // Thirty times 61 characters is 1830, which must stay within the longest message the server
    // takes. Only the order of the two charges is compared, so a change of the rate needn't break
    // the test.
    std::string longTalk;
    for (int i = 0; i < 30; ++i)
        longTalk += "I really like to talk about my family and my work every day. ";
    EXPECT_GT(charge(longTalk), charge("Yes."));
}

TEST_F(ChatTest, ExhaustedBalanceIsRefusedBeforeStreaming) {
    server->SetBalance(token, 0);
    auto refused = Chat("Hello!");
    EXPECT_EQ(refused.Status, 402u);
    // The whole body must be this one JSON object, so no event can have been written before the
    // refusal.
    EXPECT_EQ(refused.Json(), (nlohmann::json{{"error", "insufficient_credits"}}));
}

TEST_F(ChatTest, RejectsARequestWithoutALearnerMessage) {
    // Three ways of having no learner message: an empty list, a list that ends with the tutor, and
    // text in place of a list. The first two keep all other fields in order, so only `messages`
    // can be the cause.
    nlohmann::json empty = {{"messages", nlohmann::json::array()},
                            {"character", {{"name", "Vela"}, {"persona", ""}}},
                            {"scenario_id", ""},
                            {"placement", false}};
    EXPECT_EQ(server->Call("POST", "/chat/stream", empty, token).Status, 400u);
    nlohmann::json tutorLast = empty;
    tutorLast["messages"] = {{{"role", "user"}, {"content", "Hi"}},
                             {{"role", "assistant"}, {"content", "Hello"}}};
    EXPECT_EQ(server->Call("POST", "/chat/stream", tutorLast, token).Status, 400u);
    EXPECT_EQ(server->Call("POST", "/chat/stream", nlohmann::json{{"messages", "hi"}}, token).Status, 400u);
    // All three refusals went to the same learner, so one look at the starting balance covers
    // them.
    EXPECT_EQ(server->Get("/wallet", token).Json()["balance"], 80) << "nothing charged";
}

TEST_F(ChatTest, PlacementAndScenariosAreServed) {
    auto scenarios = server->Get("/scenarios", token);
    ASSERT_EQ(scenarios.Status, 200u);
    auto list = scenarios.Json();
    ASSERT_TRUE(list.is_array());
    std::vector<std::string> ids;
    for (const auto& s : list) {
        ids.push_back(s["id"]);
        // The five fields are the id and the four read below. A field added to the reply fails
        // here until the test knows of it.
        EXPECT_EQ(s.size(), 5u) << s.dump();
        EXPECT_FALSE(s["title_fa"].get<std::string>().empty());
        EXPECT_FALSE(s["title_en"].get<std::string>().empty());
        EXPECT_GE(s["minutes"].get<int>(), 1);
        EXPECT_NE(std::string("A1 A2 B1 B2").find(s["min_level"].get<std::string>()), std::string::npos);
    }
    // Compares the order as well as the content, so a scenario that is added, removed or moved has
    // to be changed here too.
    EXPECT_EQ(ids, (std::vector<std::string>{"introductions", "cafe", "shopping", "directions", "airport",
                                             "doctor", "job_interview", "debate"}));
    // These eight turns and the two below are all paid from the learner's 80 credits. Should turns
    // become dearer, a later one could be refused with 402 and would then have no done event.
    for (const auto& id : ids)
        EXPECT_EQ(ParseEvents(Chat("Hello", id).Body).back().first, "done") << id;
    // An unknown scenario id is no error: the turn still runs to its end.
    EXPECT_EQ(ParseEvents(Chat("Hello", "no-such-topic").Body).back().first, "done");
    EXPECT_EQ(ParseEvents(Chat("My name is Ali.", "", true).Body).back().first, "done");
}

}  // namespace
}  // namespace velunora::testing
