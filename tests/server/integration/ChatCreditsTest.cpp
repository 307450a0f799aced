// What a conversation turn costs when learners try not to pay: many turns at once on a small balance,
// a stream closed after the first sentence, an enormous message. The balance never goes below zero, every
// delivered sentence is paid for, and the ledger explains the balance to the credit.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "server/service/ChatPricing.h"
#include "tests/server/integration/LiveServer.h"
#include "tests/support/RawHttpClient.h"

namespace velunora::testing {
namespace {

// Expected charges and holds in these tests are worked out with this rate, so it has to stay equal
// to the one the server runs with.
constexpr double CreditsPerMinute = 8.0;  // the server's default

nlohmann::json ChatBody(const std::string& says) {
    return {{"messages", {{{"role", "user"}, {"content", says}}}},
            {"character", {{"name", "Vela"}, {"persona", "Warm."}}},
            {"scenario_id", ""},
            {"placement", false}};
}

// What the sentences that arrived cost, by the server's own price rule.
int DeliveredCost(const std::string& says, const std::vector<std::pair<std::string, std::string>>& events) {
    std::vector<std::string> spoken;
    for (const auto& [name, data] : events)
        if (name == "sentence") spoken.push_back(nlohmann::json::parse(data)["text"]);
    return server::CreditsForExchange(server::EstimatedSpokenMinutes(says, spoken), CreditsPerMinute);
}

// The server runs with a reply delay because the tests need turns that last long enough to overlap
// and to be left halfway. It is shared by the suite, while each test signs in a new learner, so
// balances, holds and ledgers don't mix.
class ChatCreditsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server = new LiveServer(true, {"--reply-delay-ms", "150"}); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override { token = server->SignIn(LiveServer::FreshPhone()); }

    nlohmann::json Wallet() { return server->Get("/wallet", token).Json(); }

    // Waits (bounded) until no credits are held for the learner any more.
    void WaitForHoldsToEnd() {
        for (int i = 0; i < 100; ++i) {
            auto wallet = Wallet();
            if (wallet["available"] == wallet["balance"]) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        FAIL() << "credits are still held: " << Wallet().dump();
    }

    static LiveServer* server;
    std::string token;
};

LiveServer* ChatCreditsTest::server = nullptr;

TEST_F(ChatCreditsTest, ConcurrentTurnsNeverSpendMoreThanTheBalance) {
    const std::string says = "Hello! How are you today?";
    // Room for three full holds and a little more. If the most a turn can cost were 4, the start
    // would be 14: three holds take 12, and a fourth would need 16.
    const int start = 3 * server::MostCreditsForTurn(says, CreditsPerMinute) + 2;
    server->SetBalance(token, start);

    std::vector<std::future<LiveServer::Reply>> turns;
    // The launch policy forces a thread for each turn; a deferred call would run only at get(),
    // one after another, and nothing would compete for the balance. The lambdas refer to `says`
    // and `token`, which outlive the futures.
    for (int i = 0; i < 20; ++i)
        turns.push_back(std::async(
            std::launch::async, [&] { return server->Call("POST", "/chat/stream", ChatBody(says), token); }));
    int streamed = 0, refused = 0, charged = 0;
    for (auto& turn : turns) {
        auto reply = turn.get();
        if (reply.Status == 402) {
            EXPECT_EQ(reply.Json(), (nlohmann::json{{"error", "insufficient_credits"}}));
            ++refused;
            continue;
        }
        ASSERT_EQ(reply.Status, 200u) << reply.Body;
        auto events = ParseEvents(reply.Body);
        ASSERT_EQ(events.back().first, "done") << reply.Body;
        auto done = nlohmann::json::parse(events.back().second);
        EXPECT_EQ(done["credits_charged"], DeliveredCost(says, events)) << "every reply is paid in full";
        EXPECT_GE(done["balance"].get<int>(), 0);
        charged += done["credits_charged"].get<int>();
        ++streamed;
    }
    // How many turns get through depends on timing, since a finished turn frees what it didn't use
    // for a later one. So only the bounds are checked, and the sums below carry the exact proof.
    EXPECT_GE(streamed, 1);
    EXPECT_GE(refused, 1) << "twenty turns cannot all be paid for";
    // A hold may last a little longer than its reply, so the final balance is read only after all
    // holds have ended.
    WaitForHoldsToEnd();
    int balance = Wallet()["balance"];
    EXPECT_GE(balance, 0);
    EXPECT_EQ(balance, start - charged);
    EXPECT_EQ(server->LedgerSum(token, "chat"), -charged);
    // The chat rows sum to minus the charges and the balance is the start less the charges, so the
    // remaining rows must add up to the start. Setting the balance therefore has to show in the
    // ledger too.
    EXPECT_EQ(server->LedgerSum(token), balance) << "the balance is the sum of its ledger rows";
}

TEST_F(ChatCreditsTest, ATurnIsStreamedOnlyWhenItsMostCostCanBeHeld) {
    const std::string says = "Hello!";
    const int most = server::MostCreditsForTurn(says, CreditsPerMinute);
    // One credit short of the highest possible cost is refused, even if the actual reply would
    // have been cheaper; exactly that cost is accepted below.
    server->SetBalance(token, most - 1);
    auto refused = server->Call("POST", "/chat/stream", ChatBody(says), token);
    EXPECT_EQ(refused.Status, 402u);
    EXPECT_EQ(refused.Json(), (nlohmann::json{{"error", "insufficient_credits"}}));
    EXPECT_EQ(Wallet()["balance"], most - 1) << "a refused turn costs nothing";

    server->SetBalance(token, most);
    auto reply = server->Call("POST", "/chat/stream", ChatBody(says), token);
    ASSERT_EQ(reply.Status, 200u) << reply.Body;
    auto events = ParseEvents(reply.Body);
    auto done = nlohmann::json::parse(events.back().second);
    EXPECT_EQ(done["credits_charged"], DeliveredCost(says, events));
    EXPECT_EQ(done["balance"], most - DeliveredCost(says, events))
        << "what was held and not used is free again";
    EXPECT_EQ(Wallet()["available"], done["balance"]);
}

TEST_F(ChatCreditsTest, ALearnerWhoLeavesMidReplyPaysForWhatArrived) {
    const std::string says = "Hello! My name is Sara and I live in Tehran. What do you like to do?";
    // How many sentences the whole reply has (the built-in tutor answers the same way every time).
    server->SetBalance(token, 1000);
    // A complete run first, to learn which events the reply consists of. Its charge doesn't
    // matter, as the balance is set again before the turn that is left early.
    auto whole = ParseEvents(server->Call("POST", "/chat/stream", ChatBody(says), token).Body);
    int sentences = 0;
    for (const auto& event : whole)
        sentences += event.first == "sentence";
    ASSERT_GE(sentences, 2) << "the reply must have a sentence after the first to leave before";

    server->SetBalance(token, 100);
    std::string body = ChatBody(says).dump();
    {
        // A raw connection is used because the test has to stop reading in the middle of the
        // reply. The inner block ends the client's life, and with it the connection, before the
        // wallet is checked.
        RawHttpClient client(server->Port());
        client.Send(
            "POST /chat/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            "Authorization: Bearer " +
            token + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        client.ReadUntil("\n\n");  // the first event (the headers end in CR LF CR LF)
    }                              // gone before the second sentence
    WaitForHoldsToEnd();
    // The reply is the same each time, so the first event of the complete run stands for the one
    // the client received before leaving.
    std::vector<std::pair<std::string, std::string>> first(whole.begin(), whole.begin() + 1);
    EXPECT_EQ(Wallet()["balance"], 100 - DeliveredCost(says, first));
    EXPECT_EQ(server->LedgerSum(token), Wallet()["balance"]);
}

TEST_F(ChatCreditsTest, AnOverLongMessageIsRefused) {
    std::string says;
    // Grows by five bytes until just over the limit, so the refusal is tested close to the border.
    while (says.size() <= server::MaxLearnerTurnBytes)
        says += "word ";
    auto reply = server->Call("POST", "/chat/stream", ChatBody(says), token);
    EXPECT_EQ(reply.Status, 413u);
    EXPECT_EQ(reply.Json()["error"], "turn_too_long") << reply.Body;
    // Still the credits a new learner starts with: the refused message cost nothing.
    EXPECT_EQ(Wallet()["balance"], 80);
    // Cut to exactly the limit, the message is accepted, so the limit itself is allowed. The text
    // is plain ASCII, so the cut can't split a character. The starting credits must be enough to
    // hold the most such a turn can cost, or this would be 402.
    EXPECT_EQ(
        server->Call("POST", "/chat/stream", ChatBody(says.substr(0, server::MaxLearnerTurnBytes)), token)
            .Status,
        200u);
}

}  // namespace
}  // namespace velunora::testing
