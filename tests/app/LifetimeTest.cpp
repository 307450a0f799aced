// The app's owned work: everything it started is cancelled with it. A signed-in app is destroyed while
// its sequences wait for a server that answers slowly; nothing may run on what it left behind (the
// sanitizers watch this binary) and nothing is reported but silence.
#include <chrono>

#include "engine/core/Log.h"
#include "tests/app/AppFixture.h"
#include "tests/support/ScriptedServer.h"

using namespace tutor;
using namespace tutor::testing;
using namespace std::chrono_literals;

namespace {

using velunora::testing::ScriptedServer;

class LifetimeTest : public AppTest {};

}  // namespace

TEST_F(LifetimeTest, DestroyingTheAppCancelsEverySequenceInFlight) {
    ScriptedServer server;
    const ScriptedServer::Fields json{{"Content-Type", "application/json"}};
    // Every answer comes long after the app is gone.
    auto slow = [&](const char* body) {
        return ScriptedServer::Reply{.Headers = json, .Chunks = {body}, .Pause = 3000ms};
    };
    server.Script("GET", "/wallet", slow(R"({"balance":40})"));
    server.Script("POST", "/auth/request-otp", slow(R"({"sent":true})"));
    server.Script("POST", "/chat/stream",
                  ScriptedServer::Reply{.Headers = {{"Content-Type", "text/event-stream"}},
                                        .Chunks = {"event: sentence\ndata: {\"text\":\"Hi\"}\n\n"},
                                        .Pause = 3000ms});
    PointAt(server.Url());
    TokenStore().Set(ApiClient::TokenKey, "scripted");
    Launch();  // the after-login sequence starts and waits for the wallet
    ASSERT_TRUE(app->Initialized());

    // The code step on screen, as after a code request.
    app->ShowScreen(app->Screen("Login"), std::nullopt);
    app->ShowLoginStep(true);
    app->Spawn(app->WatchForSms(app->Lifetime()), "sms watch");
    PhoneInput()->SetText("09121234567");  // a number the app sends on
    app->Spawn(app->OnRequestOtp(app->Lifetime()), "code request");
    app->StartChat("", false);
    app->SendTyped("Hello");
    ASSERT_TRUE(StepUntil([&] { return server.LastRequest("/chat/stream").has_value(); }, 5));
    EXPECT_TRUE(app->SmsWatchActive());
    EXPECT_TRUE(app->TurnBusy());
    // The four above, and the start-up's character attachment while its model still loads.
    EXPECT_GE(app->RunningTasks(), 4u);

    engine::LogCapture log;
    host.SetApp(nullptr);
    app.reset();
    // The cancelled sequences unwind on the frames that follow, without the app.
    for (int frame = 0; frame < 30; ++frame) {
        host.Step();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(log.Contains("", engine::LogLevel::Warning)) << "a cancelled sequence reported itself";
}
