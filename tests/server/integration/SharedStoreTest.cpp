// Three server processes on one database (the SQLite file, or PostgreSQL in the postgres: run), with a
// burst of learners spread over them: sign-ins, concurrent chat streams, reviews, unlocks asked of two
// servers at once and payment callbacks delivered to all three. Afterwards every balance equals its
// ledger, each unlock and each order was charged or credited once, no acknowledged write is missing and
// no request failed.
#include <gtest/gtest.h>

#include "tests/server/integration/LearnerBurst.h"
#include "tests/support/ChildProcess.h"

namespace velunora::testing {
namespace {

// The first test works in phases: start three servers on one database, sign everyone in, set
// balances, run all the work at once, then compare what the servers report with the ledger. Work
// is spread by index modulo three, so one learner's requests meet in different processes and only
// the shared database can keep them consistent. Threads report into a shared Failures list, which
// is checked after each parallel phase. The second test runs the copy-data command against a live
// PostgreSQL server and reads the result through it.
constexpr int Learners = 30;
constexpr int StreamsPerLearner = 3;  // 90 streams at once; scale/ScaleTest.cpp runs 600

TEST(SharedStore, ThreeServersOnOneDatabaseAgreeOnEveryCredit) {
    // Declared first, so it is destroyed last, after the two servers that borrow its database.
    LiveServer first;
    LiveServer second(true, first.SharedDatabase());
    LiveServer third(true, first.SharedDatabase());
    LiveServer* servers[] = {&first, &second, &third};
    // Picks a server by remainder: at(4) is the second, at(5) the third, at(6) the first again.
    auto at = [&](int n) -> LiveServer& { return *servers[n % 3]; };
    Failures failures;

    // Sized up front so that each thread writes its own element and the vector never reallocates
    // under them.
    std::vector<std::string> tokens(Learners);
    {
        std::vector<std::function<void()>> signIns;
        for (int i = 0; i < Learners; ++i)
            signIns.push_back([&, i] {
                // An exception leaving a thread would end the whole test program, so it is turned
                // into a recorded failure.
                try {
                    tokens[i] = at(i).SignIn(LiveServer::FreshPhone());
                } catch (const std::exception& error) {
                    failures.Expect(false, error.what());
                }
            });
        AllAtOnce(std::move(signIns));
    }
    // Stops here on a failed sign-in, as an empty token would make the later checks fail for the
    // wrong reason.
    ASSERT_EQ(failures.List(), std::vector<std::string>{});
    for (const auto& token : tokens)
        first.SetBalance(token, 5000);

    // Seven jobs for each learner, three chats, one word, two unlocks and one payment: 210 in all.
    std::vector<std::function<void()>> burst;
    for (int i = 0; i < Learners; ++i) {
        // Refers to the vector's element, which outlives the jobs, so they may capture it by
        // reference. The loop counters don't, and are copied.
        const std::string& token = tokens[i];
        for (int s = 0; s < StreamsPerLearner; ++s)
            burst.push_back([&, i, s] {
                nlohmann::json body = {
                    {"messages", {{{"role", "user"}, {"content", "I want a coffee, please."}}}}};
                // Learner 4's three streams go to the second, third and first server, so the same
                // balance is used from three processes at once.
                auto reply = at(i + s).Call("POST", "/chat/stream", body, token);
                auto events = ParseEvents(reply.Body);
                // Status 200 is not enough, since a stream can break off after its headers; the
                // last event has to be "done".
                failures.Expect(reply.Status == 200 && !events.empty() && events.back().first == "done",
                                "chat " + std::to_string(reply.Status) + " " + reply.Body.substr(0, 200));
            });
        burst.push_back(
            [&, i] { AddAndReviewWord(at(i + 1), at(i + 2), "word" + std::to_string(i), token, failures); });
        // s is 0 and 1, so the two requests reach different servers and no lock inside one process
        // could prevent a double charge.
        for (int s = 0; s < 2; ++s)
            burst.push_back([&, i, s] { UnlockRobo(at(i + s), token, failures); });
        burst.push_back([&, i] { PayWithCallbacksToAll(at(i), {servers, servers + 3}, token, failures); });
    }
    AllAtOnce(std::move(burst));
    EXPECT_EQ(failures.List(), std::vector<std::string>{});

    for (int i = 0; i < Learners; ++i) {
        SCOPED_TRACE("learner " + std::to_string(i));
        const std::string& token = tokens[i];
        // Read through a server chosen by index but compared with the ledger through the first, so
        // both must see the same committed data.
        auto wallet = at(i + 1).Get("/wallet", token).Json();
        EXPECT_EQ(wallet["balance"].get<std::int64_t>(), first.LedgerSum(token));
        EXPECT_EQ(wallet["available"], wallet["balance"]) << "a hold outlived its turn";
        const std::int64_t learner = first.LearnerId(token);
        // Query returns text, so the counts are compared as strings.
        auto count = [&](const std::string& reason) {
            return first.Query("SELECT COUNT(*) FROM ledger WHERE learner_id = ?1 AND reason = ?2",
                               {learner, reason})[0][0];
        };
        EXPECT_EQ(count("payment"), "1") << "one order, credited once";
        EXPECT_EQ(first.LedgerSum(token, "payment"), 240);
        EXPECT_EQ(count("unlock"), "1") << "one unlock, charged once";
        EXPECT_EQ(count("chat"), std::to_string(StreamsPerLearner));
        auto words = at(i + 2).Get("/vocab/list", token).Json()["words"];
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0]["status"], "learning") << "the review is kept";
    }
}

}  // namespace
}  // namespace velunora::testing

namespace velunora::testing {
namespace {

// A school's SQLite data moved into PostgreSQL: the learner's session, balance, ledger and words carry
// over, and a second copy into the same database is refused.
TEST(SharedStore, CopyDataMovesASqliteDatabaseIntoPostgres) {
    if (!LiveServer::OnPostgres()) GTEST_SKIP() << "needs the PostgreSQL cluster of the postgres: run";
    const std::filesystem::path binary = std::filesystem::path(VELUNORA_BINARY_DIR) / "bin/velunora-server";
    TempDir school;
    const std::string file = (school / "velunora.db").string();
    std::string token;
    {
        // The block ends this server before the copy starts, so nothing is writing to the file
        // while it is read.
        LiveServer sqlite(true, {"--database", "sqlite:" + file});
        token = sqlite.SignIn(LiveServer::FreshPhone());
        ASSERT_EQ(sqlite.Call("POST", "/vocab/add", nlohmann::json{{"word", "coffee"}}, token).Status, 200u);
        sqlite.SetBalance(token, 321);
    }
    LiveServer postgres;
    // The second element is the database URL, following the option name in the server's argument
    // list.
    const std::string url = postgres.SharedDatabase()[1];
    ChildProcess copy(binary, {"copy-data", "--from", "sqlite:" + file, "--to", url});
    ASSERT_EQ(copy.WaitForExit(std::chrono::seconds(60)), 0) << copy.Output();
    EXPECT_EQ(copy.Output().find(url), std::string::npos) << "the URL may hold a password";

    // The token was issued by the SQLite server, so a 200 here shows that the session was copied.
    auto wallet = postgres.Get("/wallet", token);
    ASSERT_EQ(wallet.Status, 200u) << wallet.Body;
    EXPECT_EQ(wallet.Json()["balance"], 321);
    EXPECT_EQ(postgres.LedgerSum(token), 321);
    auto words = postgres.Get("/vocab/list", token).Json()["words"];
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0]["word"], "coffee");
    // A new row must not collide with the ids of the copied ones, so adding a word checks that
    // numbering continues after them.
    auto added = postgres.Call("POST", "/vocab/add", nlohmann::json{{"word", "tea"}}, token);
    EXPECT_EQ(added.Status, 200u) << "new rows after the copied ones: " << added.Body;

    ChildProcess again(binary, {"copy-data", "--from", "sqlite:" + file, "--to", url});
    EXPECT_EQ(again.WaitForExit(std::chrono::seconds(60)), 1);
    EXPECT_NE(again.Output().find("already holds learners"), std::string::npos) << again.Output();
}

}  // namespace
}  // namespace velunora::testing
