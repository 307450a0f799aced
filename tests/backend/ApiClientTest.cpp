// The generic send path and the list fetch against a scripted server: URLs, headers, bodies, statuses and
// the messages callers match on.
#include <chrono>

#include "tests/backend/ApiClientFixture.h"

using namespace tutor;
using tutor::testing::ApiClientTest;

// Each test scripts a reply for a method and path, calls a client made by the fixture, and checks
// the decoded result or the request the server recorded. Calls that should succeed go through
// RunSync; those that should fail are run on the main scheduler until done, and their result then
// throws. Clients made within one test share the fixture's data dir, so a token stored by one is
// read by the next. Scripting a path again replaces the reply for later requests.
TEST_F(ApiClientTest, TrailingSlashesOfTheBaseUrlAreDropped) {
    server.Script("GET", "/wallet", Json(200, R"({"balance":5})"));
    ApiClient api = Client(server.Url() + "///");
    EXPECT_EQ(api.BaseUrl, server.Url());
    EXPECT_EQ(engine::RunSync(api.GetWallet()).balance, 5);
    // With the three slashes kept, the joined target would be ////wallet and not /wallet.
    EXPECT_EQ(server.LastRequest("/wallet")->Target, "/wallet");
}

TEST_F(ApiClientTest, HeadersFollowTokenAndBody) {
    // An empty object is enough for the wallet, because missing fields take their defaults.
    server.Script("GET", "/wallet", Json(200, "{}"));
    server.Script("POST", "/characters/vela/unlock", Json(200, R"({"unlocked":true,"balance":3})"));
    ApiClient api = Client();

    engine::RunSync(api.GetWallet());
    auto get = *server.LastRequest("/wallet");
    EXPECT_FALSE(get.Header("Authorization").has_value());
    EXPECT_FALSE(get.Header("Content-Type").has_value());
    EXPECT_EQ(get.Body, "");

    // The token is a plain field read when a request is made: the same client sent none a moment
    // ago and sends it from here on, with no sign-in.
    api.Token = "secret-token";
    UnlockResponse unlock = engine::RunSync(api.UnlockCharacter("vela"));
    EXPECT_TRUE(unlock.unlocked);
    auto post = *server.LastRequest("/characters/vela/unlock");
    EXPECT_EQ(post.Header("Authorization"), "Bearer secret-token");
    EXPECT_EQ(post.Header("Content-Type"), "application/json");
    // The unlock has no fields to send, yet its POST carries an empty JSON object, which is why it
    // also has a Content-Type.
    EXPECT_EQ(post.Body, "{}");
}

TEST_F(ApiClientTest, RequestBodiesCarryEveryFieldInOrder) {
    // The Persian meaning must come back byte for byte as UTF-8.
    server.Script("POST", "/vocab/lookup", Json(200, R"({"word":"cup","meaning_fa":"فنجان"})"));
    server.Script("POST", "/vocab/add", Json(200, R"({"id":4,"word":"cup"})"));
    ApiClient api = Client();
    EXPECT_EQ(engine::RunSync(api.Lookup("cup")).meaning_fa, "فنجان");
    // Bodies are compared as text, so a changed key order fails too. Arguments left out by the
    // caller, here the context, are still sent as empty strings.
    EXPECT_EQ(server.LastRequest("/vocab/lookup")->Body, R"({"word":"cup","context":""})");
    EXPECT_EQ(engine::RunSync(api.AddVocab("cup")).id, 4);
    EXPECT_EQ(server.LastRequest("/vocab/add")->Body, R"({"word":"cup","meaning_fa":"","example":""})");
}

TEST_F(ApiClientTest, FailuresGiveTheMessagesCallersMatch) {
    server.Script("GET", "/wallet", Json(402, R"({"error":"insufficient credits"})"));
    server.Script("GET", "/learner/state", Json(500, "database is down"));
    // The body "busy" must not appear in the message: a list fetch reports only the status, while
    // the generic send path appends the body after a colon.
    server.Script("GET", "/scenarios", Json(503, "busy"));
    // A 200 whose body cannot be parsed still has to fail. Only the presence of a message is
    // checked, not its wording.
    server.Script("GET", "/vocab/list", Json(200, "not json"));
    ApiClient api = Client();

    auto wallet = api.GetWallet();
    // FailureOf returns text only. The exception type matters here, so the task is run to its end
    // by hand and Result() rethrows inside EXPECT_THROW.
    engine::Scheduler::Main().RunUntil([&] { return wallet.IsDone(); });
    EXPECT_THROW(wallet.Result(), InsufficientCreditsException);
    EXPECT_EQ(FailureOf(api.GetLearnerState()), "GET /learner/state failed (500): database is down");
    EXPECT_EQ(FailureOf(api.GetScenarios()), "GET /scenarios failed (503)");
    EXPECT_FALSE(FailureOf(api.GetVocabList()).empty());

    // A free port has no listener, so the connection is refused and no HTTP status exists. The
    // client reports that as status 0; the generic path keeps its colon and space before an empty
    // body, the list fetch ends at the bracket.
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(velunora::testing::ServerProcess::FreePort());
    ApiClient offline = Client(refused);
    EXPECT_EQ(FailureOf(offline.GetWallet()), "GET /wallet failed (0): ");
    EXPECT_EQ(FailureOf(offline.GetPackages()), "GET /packages failed (0)");
}

TEST_F(ApiClientTest, ListsAreReadFromBareArraysWithDefaults) {
    server.Script("GET", "/scenarios", Json(200, "[]"));
    // Category and gender are left out to show their defaults. The byte count 12345678901 is above
    // 4294967295, the largest unsigned 32-bit value, so the field has to be wider than that.
    server.Script("GET", "/characters", Json(200, R"([{"id":"robo","bytes":12345678901}])"));
    // An unknown key must be ignored, and the absent credits_per_minute falls back to 8.
    server.Script("GET", "/wallet", Json(200, R"({"balance":15,"extra":1})"));
    ApiClient api = Client();
    EXPECT_TRUE(engine::RunSync(api.GetScenarios()).empty());
    auto characters = engine::RunSync(api.GetCharacters());
    ASSERT_EQ(characters.size(), 1u);
    EXPECT_EQ(characters[0].category, "cartoon");
    EXPECT_EQ(characters[0].gender, "f");
    EXPECT_EQ(characters[0].bytes, 12345678901);
    EXPECT_FLOAT_EQ(engine::RunSync(api.GetWallet()).credits_per_minute, 8.0f);
}

TEST_F(ApiClientTest, VerifyOtpStoresTheTokenAndAFailureKeepsTheOldOne) {
    server.Script("POST", "/auth/verify-otp", Json(200, R"({"token":"t-1","is_new":true})"));
    {
        // The inner scope destroys this client before the next one is made, so the token found
        // afterwards can only have come from the store.
        ApiClient api = Client();
        EXPECT_FALSE(api.IsLoggedIn());
        EXPECT_TRUE(engine::RunSync(api.VerifyOtp("09120000000", "123456")).is_new);
        EXPECT_EQ(api.Token, "t-1");
    }
    EXPECT_EQ(Client().Token, "t-1");  // survives a new client, as after a restart

    server.Script("POST", "/auth/verify-otp", Json(400, R"({"error":"wrong code"})"));
    ApiClient api = Client();
    // The refused code must leave both copies of the token alone: the field in this client and the
    // one on disk, which a fresh client reads below.
    EXPECT_EQ(FailureOf(api.VerifyOtp("09120000000", "000000")),
              R"(POST /auth/verify-otp failed (400): {"error":"wrong code"})");
    EXPECT_EQ(api.Token, "t-1");
    EXPECT_EQ(Client().Token, "t-1");

    // No reply is scripted for the logout request in this test, so the sign-out checked below does
    // not depend on the server's answer.
    api.Logout();
    EXPECT_FALSE(api.IsLoggedIn());
    EXPECT_EQ(Client().Token, "");
}

// The session-ended rule reads the status, never the text: every fetch answered 401 ends the session, a
// failure that only mentions 401 in its body does not.
TEST_F(ApiClientTest, A401OnAnyFetchIsAnEndedSessionByItsStatus) {
    // Each entry wraps its call as a Task<void>, so fetches with different result types fit one
    // table.
    struct Case {
        const char* path;
        std::function<engine::Task<void>(ApiClient&)> fetch;
    };
    // Awaits the task and discards its value; an exception passes through the co_await unchanged.
    // The task is taken by value so that it lives in the coroutine's frame until the wait is over.
    auto drop = [](auto task) -> engine::Task<void> { co_await task; };
    const Case cases[] = {
        {"/scenarios", [&](ApiClient& a) { return drop(a.GetScenarios()); }},
        {"/packages", [&](ApiClient& a) { return drop(a.GetPackages()); }},
        {"/characters", [&](ApiClient& a) { return drop(a.GetCharacters()); }},
        {"/vocab/list", [&](ApiClient& a) { return drop(a.GetVocabList()); }},
        {"/vocab/due", [&](ApiClient& a) { return drop(a.GetDueVocab(1)); }},
        {"/wallet", [&](ApiClient& a) { return drop(a.GetWallet()); }},
        {"/learner/state", [&](ApiClient& a) { return drop(a.GetLearnerState()); }},
    };
    ApiClient api = Client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Both statuses come with the same body, which mentions 401, so a rule that searched the
        // text would wrongly end the session on the 500.
        for (const auto& [status, ended] : {std::pair{401u, true}, std::pair{500u, false}}) {
            server.Script("GET", c.path, Json(status, "token 401 rejected"));
            engine::Task<void> task = c.fetch(api);
            engine::Scheduler::Main().RunUntil([&] { return task.IsDone(); });
            try {
                task.Result();
                ADD_FAILURE() << "no failure";
            } catch (const HttpStatusError& e) {
                EXPECT_EQ(e.Status(), static_cast<int>(status));
                EXPECT_EQ(IsSessionEnded(e), ended) << e.what();
            }
        }
    }
    // A plain runtime_error carries no status, so even a message that reads like a real 401 does
    // not count.
    EXPECT_FALSE(IsSessionEnded(std::runtime_error("GET /wallet failed (401): ")));
}

TEST_F(ApiClientTest, ACancelledFetchAbortsAndThrowsTheCancellation) {
    // The three-second pause keeps the reply unfinished while the test cancels the fetch.
    server.Script(
        "GET", "/wallet",
        velunora::testing::ScriptedServer::Reply{.Chunks = {"{}"}, .Pause = std::chrono::seconds(3)});
    ApiClient api = Client();
    engine::CancellationSource cts;
    auto wallet = api.GetWallet(cts.Token());
    // Cancelling only once the server has the request makes sure that a fetch in flight is
    // aborted, not one that was never sent.
    engine::Scheduler::Main().RunUntil([&] { return server.LastRequest("/wallet").has_value(); });
    cts.Cancel();
    engine::Scheduler::Main().RunUntil([&] { return wallet.IsDone(); });
    EXPECT_TRUE(wallet.IsCanceled());
}

TEST_F(ApiClientTest, LogoutEndsTheSessionOnTheServerAndSignsOutEvenWhenItIsUnreachable) {
    server.Script("POST", "/auth/logout", Json(200, R"({"signed_out":true})"));
    ApiClient api = Client();
    api.Token = "t-2";
    api.Logout();
    EXPECT_FALSE(api.IsLoggedIn()) << "signing out does not wait for the server";
    // The request may still be on its way when Logout returns, so the scheduler runs until the
    // server has it. The deadline sits inside the condition so that a request that never comes
    // ends in a failed assertion and not in a hang.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    engine::Scheduler::Main().RunUntil([&] {
        return server.LastRequest("/auth/logout").has_value() || std::chrono::steady_clock::now() > deadline;
    });
    auto request = server.LastRequest("/auth/logout");
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->Method, "POST");
    // The token is already cleared from the client by now, so Logout must take it for the header
    // before clearing it.
    EXPECT_EQ(request->Header("Authorization"), "Bearer t-2");

    const std::string refused =
        "http://127.0.0.1:" + std::to_string(velunora::testing::ServerProcess::FreePort());
    ApiClient offline = Client(refused);
    offline.Token = "t-3";
    offline.Logout();
    EXPECT_FALSE(offline.IsLoggedIn());
    EXPECT_EQ(Client(refused).Token, "");
}
