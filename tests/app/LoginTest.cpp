// Sign-in, the after-login sequence and onboarding, on the whole app against a real velunora-server:
// what the learner sees at each step, where the session token and the profile go, and the SMS watch
// over the plugin's SMS reader.
#include <algorithm>

#include "backend/ApiClient.h"
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "tests/app/AppFixture.h"

using namespace tutor;
using namespace tutor::testing;

namespace {

const char* kSessionExpired = "نشست شما منقضی شده است. دوباره وارد شوید.";

class LoginTest : public AppTest {
  protected:
    // Phone step → code step with the development code in the field.
    void ReachCodeStep(const std::string& phone) {
        RequestCode(phone);
        ASSERT_TRUE(StepUntil([&] { return Find("Login/CodeStep")->activeInHierarchy(); }));
    }
    void TapSignIn() { Tap(Child(Find("Login/CodeStep"), 1)); }
    void TapChangeNumber() { Tap(Child(Find("Login/CodeStep"), 2)); }
    // Taps the first answer of the question on screen.
    void TapFirstOption() { Tap(Child(Find("Onboarding/Options"), 0)); }

    // A learner who already signed in once: the token in the store, as a previous run left it.
    std::string SignInThroughClient(const std::string& phone, bool withProfile) {
        ApiClient client(DevServer().process.Url(), TokenStore());
        OtpResponse otp = engine::RunSync(client.RequestOtp(phone));
        engine::RunSync(client.VerifyOtp(phone, otp.dev_code));
        if (withProfile) engine::RunSync(client.SaveProfile("adult", "travel", "A2"));
        return client.Token;
    }
};

}  // namespace

TEST_F(LoginTest, SignedOutStartShowsThePhoneStepWithTheServerInTheField) {
    Use(DevServer());
    Launch();
    EXPECT_EQ(app->ActiveScreenName(), "Login");
    EXPECT_TRUE(Find("Login/PhoneStep")->activeInHierarchy());
    EXPECT_FALSE(Find("Login/CodeStep")->activeInHierarchy());
    EXPECT_EQ(UrlInput()->text(), DevServer().process.Url());
    EXPECT_FALSE(app->NavRoot()->activeSelf());
    EXPECT_FALSE(app->Initialized());
}

TEST_F(LoginTest, DevelopmentCodeFillsTheFieldWithItsNoteAndStartsNoWatch) {
    Backend& server = Use(DevServer());
    Launch();
    ReachCodeStep(NewPhone());
    ASSERT_TRUE(StepUntil([&] { return !CodeInput()->text().empty(); }));
    EXPECT_EQ(CodeInput()->text(), SentCode(server));
    EXPECT_EQ(Status(), "کد ارسال شد. (کد آزمایشی خودکار وارد شد)");
    EXPECT_FALSE(app->SmsWatchActive());
}

TEST_F(LoginTest, CorrectCodeRunsTheAfterLoginSequenceIntoOnboarding) {
    Use(DevServer());
    Launch();
    ReachCodeStep(NewPhone());
    ASSERT_TRUE(StepUntil([&] { return !CodeInput()->text().empty(); }));
    TapSignIn();
    ASSERT_TRUE(WaitForScreen("Onboarding"));
    EXPECT_TRUE(app->Initialized());
    EXPECT_NE(app->Synthesiser(), nullptr);
    EXPECT_NE(app->Recogniser(), nullptr);
    EXPECT_NE(app->Models(), nullptr);
    EXPECT_EQ(app->Balance(), 80);  // the server's gift to a new learner
    EXPECT_FLOAT_EQ(app->CreditsPerMinute(), 8.0f);
    EXPECT_TRUE(TokenStore().Get(ApiClient::TokenKey).has_value());
    // The login screen went back to its phone step, code and status cleared.
    EXPECT_TRUE(Find("Login/PhoneStep")->activeSelf());
    EXPECT_EQ(CodeInput()->text(), "");
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(Text("Onboarding/Step"), "سؤال ۱ از ۳");
    EXPECT_EQ(Text("Onboarding/Title"), "چند سال داری؟");
    EXPECT_EQ(Find("Onboarding/Options")->childCount(), 3);
}

TEST_F(LoginTest, StoredTokenStartsStraightIntoTheAfterLoginSequence) {
    Use(DevServer());
    SignInThroughClient(NewPhone(), true);
    engine::LogCapture log;
    Launch();
    std::vector<std::string> seen;
    ASSERT_TRUE(StepUntil([&] {
        if (seen.empty() || seen.back() != app->ActiveScreenName()) seen.push_back(app->ActiveScreenName());
        return Shows("۱۰ دقیقه");  // the home screen filled with the new learner's credit
    }));
    EXPECT_EQ(app->ActiveScreenName(), "Home");
    // A learner with a goal goes home; the login screen never showed.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "Login"), 0);
    EXPECT_EQ(app->Learner().goal, "travel");
    EXPECT_EQ(app->SelectedTab(), Tab::Home);
    EXPECT_TRUE(app->NavRoot()->activeSelf());
    EXPECT_TRUE(app->LoggedInUi());
}

TEST_F(LoginTest, UnauthorisedWalletSignsOutWithTheSessionText) {
    Use(DevServer());
    TokenStore().Set(ApiClient::TokenKey, "not-a-token-the-server-gave");
    Launch();
    ASSERT_TRUE(StepUntil([&] { return Status() == kSessionExpired; })) << Status();
    EXPECT_EQ(app->ActiveScreenName(), "Login");
    EXPECT_TRUE(Find("Login/PhoneStep")->activeInHierarchy());
    EXPECT_FALSE(app->Api()->IsLoggedIn());
    EXPECT_FALSE(TokenStore().Get(ApiClient::TokenKey).has_value());
}

TEST_F(LoginTest, UnreachableServerGivesTheConnectionText) {
    const std::string closed = "http://127.0.0.1:" + std::to_string(ServerProcess::FreePort());
    PointAt(closed);
    TokenStore().Set(ApiClient::TokenKey, "kept");
    engine::LogCapture log;
    Launch();
    const std::string expected =
        "اتصال به سرور برقرار نشد: سرور پاسخ نداد. اتصال اینترنت را بررسی کنید و دوباره امتحان کنید.";
    ASSERT_TRUE(StepUntil([&] { return Status() == expected; })) << Status();
    EXPECT_TRUE(log.Contains("after login: GET /wallet failed (0): "));
    EXPECT_EQ(app->ActiveScreenName(), "Login");
    // Only a rejected session signs out; a server that cannot be reached keeps the token.
    EXPECT_TRUE(app->Api()->IsLoggedIn());
}

TEST_F(LoginTest, ChildOnboardingSavesTheProfileAndSwitchesToKidsBeforeTheIntro) {
    Use(DevServer());
    Launch();
    ReachCodeStep(NewPhone());
    ASSERT_TRUE(StepUntil([&] { return !CodeInput()->text().empty(); }));
    TapSignIn();
    ASSERT_TRUE(WaitForScreen("Onboarding"));

    TapFirstOption();  // "child"
    EXPECT_EQ(Text("Onboarding/Step"), "سؤال ۲ از ۳");
    EXPECT_EQ(Find("Onboarding/Options")->childCount(), 5);
    TapFirstOption();  // "travel"
    EXPECT_EQ(Text("Onboarding/Step"), "سؤال ۳ از ۳");
    EXPECT_EQ(Text("Onboarding/Title"), "سطح فعلی‌ات را چطور می‌دانی؟");
    EXPECT_FALSE(Theme::Kids());
    TapFirstOption();  // "A1"

    std::string themeAtIntro;
    ASSERT_TRUE(StepUntil([&] {
        if (app->ActiveScreenName() == "Intro") themeAtIntro = Theme::Name();
        return !themeAtIntro.empty();
    }));
    EXPECT_EQ(themeAtIntro, "kids");
    EXPECT_EQ(app->Settings().GetText("theme"), "kids");
    EXPECT_EQ(app->Learner().age_group, "child");
    EXPECT_EQ(app->Learner().goal, "travel");
    ApiClient client(DevServer().process.Url(), TokenStore());
    LearnerState saved = engine::RunSync(client.GetLearnerState());
    EXPECT_EQ(saved.age_group, "child");
    EXPECT_EQ(saved.goal, "travel");
}

TEST_F(LoginTest, DeepLinkBeforeSignInWaitsForTheFirstHomeScreen) {
    Use(DevServer());
    host.SetLaunchLink("velunora://shop");
    Launch();
    ReachCodeStep(NewPhone());
    ASSERT_TRUE(StepUntil([&] { return !CodeInput()->text().empty(); }));
    TapSignIn();
    ASSERT_TRUE(WaitForScreen("Onboarding"));
    EXPECT_EQ(app->PendingLink(), "velunora://shop");
    TapFirstOption();
    TapFirstOption();
    Tap(Child(Find("Onboarding/Options"), 1));  // "A2"
    ASSERT_TRUE(WaitForScreen("Intro"));
    EXPECT_EQ(app->PendingLink(), "velunora://shop");

    engine::LogCapture log;
    Tap(Child(app->Screen("Intro"), 4));  // "later": the home sequence, which runs the link first
    ASSERT_TRUE(StepUntil([&] { return app->RunningTasks() == 0; }));
    EXPECT_EQ(app->ActiveScreenName(), "Shop");
    EXPECT_EQ(app->SelectedTab(), Tab::Shop);
    EXPECT_TRUE(app->PendingLink().empty());
    EXPECT_TRUE(log.Contains("deep link: velunora://shop -> shop", engine::LogLevel::Info));

    // From now on a link runs as it arrives.
    host.SendDeepLink("velunora://Words/extra");
    host.Step(2);
    EXPECT_EQ(app->ActiveScreenName(), "Words");
}

TEST_F(LoginTest, ProfileSaveFailureShowsOnTheStepLineAndATapRetries) {
    Backend& server = Use(DevServer());
    Launch();
    ReachCodeStep(NewPhone());
    ASSERT_TRUE(StepUntil([&] { return !CodeInput()->text().empty(); }));
    TapSignIn();
    ASSERT_TRUE(WaitForScreen("Onboarding"));
    TapFirstOption();
    TapFirstOption();
    const std::string good = app->Api()->BaseUrl;
    app->Api()->BaseUrl = "http://127.0.0.1:" + std::to_string(ServerProcess::FreePort());
    TapFirstOption();
    const std::string line =
        "خطا در ذخیره‌ی اطلاعات: سرور پاسخ نداد. اتصال اینترنت را بررسی کنید و دوباره امتحان کنید.";
    ASSERT_TRUE(StepUntil([&] { return Text("Onboarding/Step") == line; })) << Text("Onboarding/Step");
    EXPECT_EQ(app->ActiveScreenName(), "Onboarding");
    // Still on the level question, the earlier answers kept.
    EXPECT_EQ(Find("Onboarding/Options")->childCount(), 4);

    app->Api()->BaseUrl = good;
    Tap(Child(Find("Onboarding/Options"), 3));  // "B2"
    ASSERT_TRUE(WaitForScreen("Intro"));
    EXPECT_EQ(app->Learner().age_group, "child");
    EXPECT_EQ(app->Learner().goal, "travel");
    EXPECT_EQ(app->Learner().cefr_level, "B2");
    (void)server;
}

// ---- the SMS watch (a server without the development code; the test carries its SMS to the app) ----

TEST_F(LoginTest, SmsWatchReadsTheCodeFromTheSpoolAndSignsIn) {
    Backend& server = Use(PlainServer());
    Launch();
    RequestCode(NewPhone());
    ASSERT_TRUE(StepUntil([&] { return Status() == "کد ارسال شد."; })) << Status();
    EXPECT_TRUE(CodeInput()->text().empty());
    EXPECT_TRUE(app->SmsWatchActive());
    const std::string code = SentCode(server);
    ASSERT_EQ(code.size(), 6u);
    ASSERT_EQ(DeliverSms(server), 1);

    ASSERT_TRUE(WaitForScreen("Onboarding"));
    EXPECT_TRUE(app->Initialized());
    EXPECT_TRUE(TokenStore().Get(ApiClient::TokenKey).has_value());
}

TEST_F(LoginTest, SmsSentByTheServerIntoTheAppsSpoolIsReadAfterTheAnswer) {
    // The server writes straight into the app's spool with its own delivery delay: the message is sent
    // before the code request is answered, yet it must be read by the watch that starts on the answer.
    ServerProcess direct(std::filesystem::path(VELUNORA_BINARY_DIR) / "bin" / "velunora-server",
                         {"--data", (dir / "direct").string(), "--sms-spool", Inbox().string()});
    PointAt(direct.Url());
    Launch();
    RequestCode(NewPhone());
    ASSERT_TRUE(StepUntil([&] { return Status() == "کد ارسال شد."; })) << Status();
    ASSERT_TRUE(WaitForScreen("Onboarding"));
    EXPECT_TRUE(TokenStore().Get(ApiClient::TokenKey).has_value());
}

TEST_F(LoginTest, WatchEndsWithStopOnlyWhenNoCodeCheckTookOver) {
    struct Case {
        const char* name;
        std::function<void()> end;
        bool stopped;  // the plugin's watch was stopped: an SMS arriving now is not taken
    };
    const Case cases[] = {
        {"change number", [this] { TapChangeNumber(); }, true},
        {"time-out", [this] { host.AdvanceRealtime(301); }, true},
        {"code check by hand",
         [this] {
             // A wrong code: the check fails, but it still ends the watch.
             CodeInput()->SetText(SentCode(PlainServer()) == "000000" ? "111111" : "000000");
             TapSignIn();
         },
         false},
    };
    Backend& server = Use(PlainServer());
    Launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!Find("Login/PhoneStep")->activeInHierarchy()) TapChangeNumber();
        Pump(0.1);
        RequestCode(NewPhone());
        ASSERT_TRUE(StepUntil([&] { return Status() == "کد ارسال شد."; })) << Status();
        ASSERT_TRUE(app->SmsWatchActive());
        c.end();
        host.Step(30);  // past the next poll
        EXPECT_FALSE(app->SmsWatchActive());
        ASSERT_EQ(DeliverSms(server), 1);
        EXPECT_EQ(PluginSmsConsent::take().has_value(), !c.stopped);
        EXPECT_FALSE(app->Initialized());
        PluginSmsConsent::stop(nullptr);
        Pump(0.2);
    }
}
