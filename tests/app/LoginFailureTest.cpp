// What the learner reads when signing in goes wrong: every failure of the code request and the code check
// against a scripted server (and the real one for its limits), the exact line on the login screen, and
// the client's own message unchanged in the log. Checks before sending refuse with a line and no request.
#include "engine/core/Log.h"
#include "tests/app/AppFixture.h"
#include "tests/support/ScriptedServer.h"

using namespace tutor;
using namespace tutor::testing;
using velunora::testing::ScriptedServer;

namespace {

const char* kInvalidPhone =
    "خطا: شماره‌ی موبایل درست نیست؛ یک شماره‌ی ایرانی مثل ۰۹۱۲۱۲۳۴۵۶۷ وارد کنید.";
const char* kNoConnection = "سرور پاسخ نداد. اتصال اینترنت را بررسی کنید و دوباره امتحان کنید.";
const char* kServerError =
    "سرور با مشکل روبه‌رو شد؛ کمی بعد دوباره امتحان کنید.";
const char* kWrongCode = "کد درست نبود؛ دوباره امتحان کن.";
const char* kLocked =
    "این کد چند بار اشتباه وارد شد و دیگر پذیرفته نمی‌شود؛ با «تغییر شماره» یک کد تازه بگیرید.";

ScriptedServer::Reply Json(unsigned status, std::string body, ScriptedServer::Fields extra = {}) {
    extra.emplace_back("Content-Type", "application/json");
    return {.Status = status, .Headers = std::move(extra), .Body = std::move(body)};
}

class LoginFailureTest : public AppTest {
  protected:
    void LaunchAgainst(ScriptedServer& server) {
        PointAt(server.Url());
        Launch();
    }
    int RequestsTo(ScriptedServer& server, std::string_view path) {
        int n = 0;
        for (const auto& r : server.Requests())
            n += r.Path == path;
        return n;
    }
    void TapSendCode() { Tap(Child(Find("Login/PhoneStep"), 1)); }
    void TapSignIn() { Tap(Child(Find("Login/CodeStep"), 1)); }
    void TapChangeNumber() { Tap(Child(Find("Login/CodeStep"), 2)); }
    void PressEnter() {
        host.QueueInput({.kind = engine::InputKind::KeyPress, .key = engine::Key::Enter});
        host.Step();
    }
    void ClearStatus() { Find("Login/Status")->GetComponent<PersianLabel>()->SetValue(""); }
    // The status line once it shows something after ClearStatus (the answer may take some frames).
    std::string SettledStatus() {
        StepUntil([&] { return !Status().empty(); }, 10);
        return Status();
    }
};

}  // namespace

TEST_F(LoginFailureTest, NumbersTheServerWouldRefuseAreRefusedWithoutARequest) {
    ScriptedServer server;
    server.Script("POST", "/auth/request-otp", Json(200, R"({"sent":true,"dev_code":"123456"})"));
    LaunchAgainst(server);
    for (const char* phone : {"0912", "۰۹۱۲۳۴", "0912abc4567", "phone", "02188776655", "+12025550123",
                              "9123456789", "09123456789 0"}) {
        SCOPED_TRACE(phone);
        RequestCode(phone);
        EXPECT_EQ(Status(), kInvalidPhone);
        EXPECT_TRUE(Find("Login/PhoneStep")->activeInHierarchy());
    }
    EXPECT_EQ(RequestsTo(server, "/auth/request-otp"), 0);

    // The field holds what any writing of a number needs, not 240 digits.
    RequestCode(std::string(240, '9'));
    EXPECT_EQ(PhoneInput()->text(), std::string(20, '9'));
    EXPECT_EQ(Status(), kInvalidPhone);

    // Persian digits, blanks and +98 are a number like any other, and go out as typed.
    RequestCode("+۹۸ ۹۱۲ ۳۴۵ ۶۷۸۹");
    ASSERT_TRUE(StepUntil([&] { return Find("Login/CodeStep")->activeInHierarchy(); }));
    EXPECT_EQ(server.LastRequest("/auth/request-otp")->Body, R"({"phone":"+۹۸ ۹۱۲ ۳۴۵ ۶۷۸۹"})");
}

TEST_F(LoginFailureTest, EveryFailedCodeRequestReadsAsWhatHappened) {
    struct Case {
        const char* name;
        ScriptedServer::Reply reply;
        std::string line;
    } cases[] = {
        {"a number the server refuses",
         Json(400, R"({"error":"invalid_phone","message":"expected an Iranian mobile number"})"),
         kInvalidPhone},
        {"too soon, with the wait in the header",
         Json(429, R"({"error":"too_many_requests"})", {{"Retry-After", "40"}}),
         "خطا: درخواست‌ها زیاد شد؛ ۴۰ ثانیه دیگر دوباره امتحان کنید."},
        {"too many this hour, with the wait in the answer",
         Json(429, R"({"error":"too_many_requests","retry_after":3275})"),
         "خطا: درخواست‌ها زیاد شد؛ ۵۵ دقیقه دیگر دوباره امتحان کنید."},
        {"limited without a wait", Json(429, R"({"error":"too_many_requests"})"),
         "خطا: درخواست‌ها زیاد شد؛ کمی بعد دوباره امتحان کنید."},
        {"a server error", Json(500, R"({"error":"internal error"})"), std::string("خطا: ") + kServerError},
        {"a proxy's error page",
         {.Status = 502, .Body = "<html>Bad Gateway</html>"},
         std::string("خطا: ") + kServerError},
        // A cause the app does not know keeps the message, as before.
        {"an unknown refusal", Json(400, R"({"error":"number_blocked"})"),
         R"(خطا: POST /auth/request-otp failed (400): {"error":"number_blocked"})"},
    };
    ScriptedServer server;
    LaunchAgainst(server);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Script("POST", "/auth/request-otp", c.reply);
        engine::LogCapture log;
        PhoneInput()->SetText("");
        Type(PhoneInput(), "09121234567");
        app->ShowLoginStep(false);  // the status line emptied
        TapSendCode();
        EXPECT_EQ(SettledStatus(), c.line);
        EXPECT_TRUE(Find("Login/PhoneStep")->activeInHierarchy());
        // The message keeps the client's text and goes to the log.
        EXPECT_TRUE(log.Contains("code request: POST /auth/request-otp failed (" +
                                 std::to_string(c.reply.Status) + "): " + c.reply.Body))
            << c.name;
    }
}

TEST_F(LoginFailureTest, StoppedServerIsANoConnectionLineOnBothSteps) {
    ScriptedServer server;
    server.Script("POST", "/auth/request-otp", Json(200, R"({"sent":true,"dev_code":"123456"})"));
    LaunchAgainst(server);
    RequestCode("09121234567");
    ASSERT_TRUE(StepUntil([&] { return Find("Login/CodeStep")->activeInHierarchy(); }));
    server.Stop();

    engine::LogCapture log;
    ClearStatus();
    TapSignIn();
    // Not "the code was wrong": nothing was said about the code.
    EXPECT_EQ(SettledStatus(), kNoConnection);
    EXPECT_TRUE(log.Contains("code check: POST /auth/verify-otp failed (0): "));

    TapChangeNumber();
    RequestCode("09121234567");
    EXPECT_EQ(SettledStatus(), std::string("خطا: ") + kNoConnection);
    EXPECT_TRUE(log.Contains("code request: POST /auth/request-otp failed (0): "));
}

TEST_F(LoginFailureTest, EveryFailedCodeCheckReadsAsWhatHappened) {
    struct Case {
        const char* name;
        ScriptedServer::Reply reply;
        std::string line;
    } cases[] = {
        {"a wrong code", Json(400, R"({"error":"wrong_code"})"), kWrongCode},
        {"an expired code", Json(400, R"({"error":"code_expired","message":"request a new code"})"),
         "این کد منقضی شده است؛ با «تغییر شماره» یک کد تازه بگیرید."},
        {"no code for the number", Json(400, R"({"error":"no_code"})"),
         "برای این شماره کد فعالی نیست؛ با «تغییر شماره» یک کد تازه بگیرید."},
        {"a locked code", Json(429, R"({"error":"too_many_attempts","message":"request a new code"})"),
         kLocked},
        {"a server error", Json(500, R"({"error":"internal error"})"), kServerError},
        {"an unknown refusal", Json(403, R"({"error":"number_blocked"})"),
         std::string(kWrongCode) + R"(  (POST /auth/verify-otp failed (403): {"error":"number_blocked"}))"},
    };
    ScriptedServer server;
    server.Script("POST", "/auth/request-otp", Json(200, R"({"sent":true,"dev_code":"123456"})"));
    LaunchAgainst(server);
    RequestCode("09121234567");
    ASSERT_TRUE(StepUntil([&] { return Find("Login/CodeStep")->activeInHierarchy(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Script("POST", "/auth/verify-otp", c.reply);
        engine::LogCapture log;
        ClearStatus();
        CodeInput()->SetText("654321");
        TapSignIn();
        EXPECT_EQ(SettledStatus(), c.line);
        EXPECT_TRUE(Find("Login/CodeStep")->activeInHierarchy());
        EXPECT_TRUE(log.Contains("code check: POST /auth/verify-otp failed (" +
                                 std::to_string(c.reply.Status) + "): " + c.reply.Body))
            << c.name;
    }
}

TEST_F(LoginFailureTest, CodeFieldTakesTheSixDigitsAndEnterDoesWhatTheButtonDoes) {
    ScriptedServer server;
    server.Script("POST", "/auth/request-otp", Json(200, R"({"sent":true})"));
    server.Script("POST", "/auth/verify-otp", Json(400, R"({"error":"wrong_code"})"));
    LaunchAgainst(server);
    // Enter in the phone field asks for the code, as the button does.
    Type(PhoneInput(), "09121234567");
    PressEnter();
    ASSERT_TRUE(StepUntil([&] { return Find("Login/CodeStep")->activeInHierarchy(); }));
    EXPECT_EQ(RequestsTo(server, "/auth/request-otp"), 1);

    // Neither an empty nor a short code is sent: it would only spend an attempt.
    for (const char* code : {"", "12345", "۱۲۳"}) {
        SCOPED_TRACE(code);
        CodeInput()->SetText(code);
        TapSignIn();
        EXPECT_EQ(Status(), "کد ۶ رقمی تأیید را کامل وارد کنید.");
    }
    host.Step(3);
    EXPECT_EQ(RequestsTo(server, "/auth/verify-otp"), 0);

    // Only the code's digits go in, Persian ones too.
    CodeInput()->SetText("");
    Type(CodeInput(), "12ab34567");
    EXPECT_EQ(CodeInput()->text(), "123456");
    CodeInput()->SetText("");
    Type(CodeInput(), "۱۲۳۴۵۶۷");
    EXPECT_EQ(CodeInput()->text(), "۱۲۳۴۵۶");

    // Enter in the code field checks the code, as "ورود" does.
    ClearStatus();
    Tap(CodeInput());
    PressEnter();
    EXPECT_EQ(SettledStatus(), kWrongCode);
    EXPECT_EQ(server.LastRequest("/auth/verify-otp")->Body, R"({"phone":"09121234567","code":"۱۲۳۴۵۶"})");
}

// Against the real server: its limits reach the learner as sentences.
TEST_F(LoginFailureTest, TheServersLimitsReadAsSentences) {
    Use(DevServer());
    Launch();
    const std::string phone = NewPhone();
    RequestCode(phone);
    ASSERT_TRUE(StepUntil([&] { return !CodeInput()->text().empty(); }));
    const std::string wrong = CodeInput()->text() == "000000" ? "111111" : "000000";
    for (int attempt = 1; attempt <= 5; ++attempt) {
        SCOPED_TRACE(attempt);
        ClearStatus();
        CodeInput()->SetText(wrong);
        TapSignIn();
        // The fifth wrong code locks the code: trying again would not help.
        EXPECT_EQ(SettledStatus(), attempt < 5 ? kWrongCode : kLocked);
    }

    // A new code within the minute: the wait, in the learner's words.
    TapChangeNumber();
    RequestCode(phone);
    const std::string line = SettledStatus();
    EXPECT_TRUE(line.starts_with("خطا: درخواست‌ها زیاد شد؛ ")) << line;
    EXPECT_TRUE(line.ends_with(" دیگر دوباره امتحان کنید.")) << line;
    EXPECT_TRUE(line.find("ثانیه") != std::string::npos || line.find("۱ دقیقه") != std::string::npos) << line;
}
