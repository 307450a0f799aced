// Three server processes on one PostgreSQL database with the load of a school: 600 chat streams open at
// once, spread over the three, and while every one of them is open a burst of sign-ins, word reviews,
// character unlocks asked of two servers at once and payment callbacks delivered to all three.
// Afterwards every learner's balance equals their ledger, no callback was credited twice, every
// acknowledged write is there and no request failed. Time-outs are generous (the machine may be busy);
// nothing here measures speed.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <future>
#include <latch>
#include <map>

#include "tests/server/integration/LearnerBurst.h"

namespace velunora::testing {
namespace {

constexpr int Learners = 200;
constexpr int StreamsPerLearner = 3;  // 600 streams open at once
constexpr int LateSignIns = 100;      // learners who sign in while the streams are open
constexpr int BurstWorkers = 48;
constexpr auto Patience = std::chrono::minutes(5);

// The descriptors this process and the servers it starts need: every stream and burst connection has
// an end here and one in a server.
void RaiseDescriptorLimit(rlim_t needed) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= needed) return;
    ASSERT_TRUE(limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= needed)
        << "the hard descriptor limit " << limit.rlim_max << " is below the " << needed << " this test needs";
    limit.rlim_cur = needed;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
}

std::string ChatRequest(const std::string& token) {
    const std::string body =
        nlohmann::json{{"messages", {{{"role", "user"}, {"content", "I want a coffee, please."}}}}}.dump();
    return "POST /chat/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "Authorization: Bearer " +
           token + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

// Counts rows of the ledger by learner and reason: (count, sum).
std::map<std::pair<std::int64_t, std::string>, std::pair<int, std::int64_t>> LedgerByReason(
    LiveServer& server) {
    std::map<std::pair<std::int64_t, std::string>, std::pair<int, std::int64_t>> rows;
    for (const auto& row : server.Query(
             "SELECT learner_id, reason, COUNT(*), SUM(delta) FROM ledger GROUP BY learner_id, reason"))
        rows[{std::stoll(row[0]), row[1]}] = {std::stoi(row[2]), std::stoll(row[3])};
    return rows;
}

TEST(Scale, ThreeServersOnOnePostgresCarry600StreamsAndABurstWithoutLosingACredit) {
    ASSERT_TRUE(LiveServer::OnPostgres()) << "runs on the PostgreSQL cluster of the postgres: run";
    RaiseDescriptorLimit(8192);
    // Sentences a second apart: the servers are still streaming every turn while the burst begins.
    const std::vector<std::string> flags = {"--reply-delay-ms", "1000", "--max-connections", "2000"};
    LiveServer first(true, flags);
    std::vector<std::string> shared = first.SharedDatabase();
    shared.insert(shared.end(), flags.begin(), flags.end());
    LiveServer second(true, shared);
    LiveServer third(true, shared);
    LiveServer* servers[] = {&first, &second, &third};
    auto at = [&](int n) -> LiveServer& { return *servers[n % 3]; };
    for (LiveServer* server : servers)
        server->Patience = Patience;
    Failures failures;

    // Signs learner n in on one of the servers, into `token`.
    auto signIn = [&](int n, std::string& token) {
        return [&, n] {
            try {
                token = at(n).SignIn(LiveServer::FreshPhone());
            } catch (const std::exception& error) {
                failures.Expect(false, std::string("sign-in: ") + error.what());
            }
        };
    };
    std::vector<std::string> tokens(Learners);
    {
        std::vector<std::function<void()>> signIns;
        for (int i = 0; i < Learners; ++i)
            signIns.push_back(signIn(i, tokens[i]));
        OnWorkers(BurstWorkers, signIns);
    }
    ASSERT_EQ(failures.List(), std::vector<std::string>{});
    for (const auto& token : tokens)
        first.SetBalance(token, 5000);

    // Every stream is sent and has its first event before the burst starts, and is read to its end only
    // once the burst is over.
    std::latch opened(Learners * StreamsPerLearner);
    std::promise<void> burstOver;
    std::shared_future<void> readOn = burstOver.get_future().share();
    std::vector<std::thread> streams;
    for (int i = 0; i < Learners; ++i)
        for (int s = 0; s < StreamsPerLearner; ++s)
            streams.emplace_back([&, i, s] {
                bool counted = false;
                try {
                    RawHttpClient client(at(i + s).Port());
                    client.Send(ChatRequest(tokens[i]));
                    client.WaitFor("\n\n", Patience);
                    opened.count_down();
                    counted = true;
                    readOn.wait();
                    auto reply = client.Read(false, Patience);
                    auto events = ParseEvents(reply.Body);
                    const bool done = reply.Status == 200 && !events.empty() && events.back().first == "done";
                    failures.Expect(done,
                                    "chat " + std::to_string(reply.Status) + " " + reply.Body.substr(0, 200));
                } catch (const std::exception& error) {
                    failures.Expect(false, std::string("chat: ") + error.what());
                }
                if (!counted) opened.count_down();
            });
    opened.wait();

    std::vector<std::int64_t> wordIds(Learners, 0);
    std::vector<std::string> lateTokens(LateSignIns);
    std::vector<std::function<void()>> burst;
    for (int i = 0; i < LateSignIns; ++i)
        burst.push_back(signIn(i, lateTokens[i]));
    for (int i = 0; i < Learners; ++i) {
        const std::string& token = tokens[i];
        burst.push_back([&, i] {
            wordIds[i] = AddAndReviewWord(at(i + 1), at(i + 2), "word" + std::to_string(i), token, failures);
        });
        burst.push_back([&, i] {
            // The same unlock asked of two servers at once.
            AllAtOnce({[&] { UnlockRobo(at(i), token, failures); },
                       [&] { UnlockRobo(at(i + 1), token, failures); }});
        });
        burst.push_back([&, i] { PayWithCallbacksToAll(at(i), {servers, servers + 3}, token, failures); });
    }
    OnWorkers(BurstWorkers, burst);
    burstOver.set_value();
    for (auto& stream : streams)
        stream.join();
    auto failed = failures.List();
    EXPECT_EQ(failed.size(), 0u) << "the first of them: " << (failed.empty() ? "" : failed.front());

    // Every learner's balance equals their ledger, and no credit is still held for a finished turn.
    EXPECT_EQ(first.Query("SELECT COUNT(*) FROM learners l WHERE balance <> "
                          "(SELECT COALESCE(SUM(delta), 0) FROM ledger WHERE learner_id = l.id)")[0][0],
              "0");
    EXPECT_EQ(first.Query("SELECT COUNT(*) FROM credit_holds")[0][0], "0") << "a hold outlived its turn";
    EXPECT_EQ(first.Query("SELECT COUNT(*) FROM learners")[0][0], std::to_string(Learners + LateSignIns));

    const auto ledger = LedgerByReason(first);
    auto rows = [&](std::int64_t learner, const std::string& reason) {
        auto found = ledger.find({learner, reason});
        return found == ledger.end() ? std::pair<int, std::int64_t>{0, 0} : found->second;
    };
    for (int i = 0; i < Learners; ++i) {
        SCOPED_TRACE("learner " + std::to_string(i));
        const std::int64_t learner = first.LearnerId(tokens[i]);
        EXPECT_EQ(rows(learner, "payment"), (std::pair<int, std::int64_t>{1, 240}))
            << "one order, credited once";
        EXPECT_EQ(rows(learner, "unlock").first, 1) << "one unlock, charged once";
        EXPECT_EQ(rows(learner, "chat").first, StreamsPerLearner) << "every turn charged";
        auto word =
            first.Query("SELECT reps FROM vocab WHERE id = ?1 AND learner_id = ?2", {wordIds[i], learner});
        ASSERT_EQ(word.size(), 1u) << "the added word is kept";
        EXPECT_EQ(word[0][0], "1") << "the review is kept";
    }
    for (int i = 0; i < LateSignIns; ++i) {
        auto wallet = at(i + 1).Get("/wallet", lateTokens[i]);
        EXPECT_EQ(wallet.Status, 200u) << "the session of a late sign-in holds on another server";
    }
}

}  // namespace
}  // namespace velunora::testing
