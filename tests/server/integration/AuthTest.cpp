// Signing in by SMS code against a real server: number normalisation, the spooled SMS, rate limits,
// the attempt limit, expiry, and that every learner route wants a valid token.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/server/integration/LiveServer.h"

namespace velunora::testing {
namespace {

// One server lives through the whole suite, so learners, codes and limits left by one test are
// still there in the next. Tests that need a number without a past take FreshPhone(). The first
// test uses a fixed number instead, because it has to spell it in several ways.
class AuthTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server = new LiveServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    static LiveServer* server;

    // The phone is sent exactly as given: normalising it is the server's work and part of what is
    // tested.
    LiveServer::Reply RequestCode(const std::string& phone) {
        return server->Call("POST", "/auth/request-otp", nlohmann::json{{"phone", phone}});
    }
    LiveServer::Reply Verify(const std::string& phone, const std::string& code) {
        return server->Call("POST", "/auth/verify-otp", nlohmann::json{{"phone", phone}, {"code", code}});
    }
    // Newest spooled message (the spool names sort by time).
    std::string NewestSms() {
        std::string newest;
        for (const auto& entry : std::filesystem::directory_iterator(server->Dir() / "sms")) {
            std::string name = entry.path().filename().string();
            EXPECT_FALSE(name.starts_with(".")) << "a half-written message is visible: " << name;
            // A directory iterator gives no particular order, so the greatest name is kept. An
            // empty spool leaves `newest` empty and the result is "".
            if (name > newest) newest = name;
        }
        return newest.empty() ? "" : TempDir::Read(server->Dir() / "sms" / newest);
    }
};

LiveServer* AuthTest::server = nullptr;

TEST_F(AuthTest, CodeFlowAcceptsEveryWritingOfOneNumber) {
    // Persian digits with spaces here; later the same number comes with +98, with a leading 0,
    // with a bare 98 and in Arabic-Indic digits, which are different code points from the Persian
    // ones. All must lead to one learner.
    auto otp = RequestCode("۰۹۱۲ ۳۴۵ ۶۷۸۹");
    ASSERT_EQ(otp.Status, 200u) << otp.Body;
    // The reply itself carries the code, which lets the test sign in and then check that the SMS
    // holds the same one.
    std::string code = otp.Json()["dev_code"];
    EXPECT_EQ(code.size(), 6u);
    EXPECT_TRUE(otp.Json()["sent"].get<bool>());
    // Read right after the request, before another code is asked for, so the newest message is the
    // one for this code.
    std::string sms = NewestSms();
    EXPECT_NE(sms.find(code), std::string::npos) << sms;
    EXPECT_NE(sms.find("کد ورود"), std::string::npos) << sms;

    auto first = Verify("+989123456789", code);
    ASSERT_EQ(first.Status, 200u) << first.Body;
    std::string token = first.Json()["token"];
    EXPECT_EQ(token.size(), 64u);
    // Holds only as long as no other test in the suite signs this fixed number in before.
    EXPECT_TRUE(first.Json()["is_new"].get<bool>());
    EXPECT_EQ(server->Get("/wallet", token).Status, 200u);
    // A used code does not work twice.
    EXPECT_EQ(Verify("09123456789", code).Status, 400u);

    // Gets past the limit of one code a minute; without it the next request would be answered 429.
    server->PassTime(61);
    auto again = RequestCode("989123456789");
    ASSERT_EQ(again.Status, 200u) << again.Body;
    auto second = Verify("٠٩١٢٣٤٥٦٧٨٩", again.Json()["dev_code"]);
    ASSERT_EQ(second.Status, 200u) << second.Body;
    EXPECT_FALSE(second.Json()["is_new"].get<bool>());
    // A second sign-in makes a token of its own. The first one must stay valid, since LearnerId()
    // is asked with both below.
    EXPECT_NE(second.Json()["token"], token);
    // Both sessions are the same learner.
    EXPECT_EQ(server->LearnerId(token), server->LearnerId(second.Json()["token"]));

    // Only the token's hash is stored.
    EXPECT_EQ(server->Query("SELECT COUNT(*) FROM sessions WHERE token_hash = ?1", {token})[0][0], "0");
}

TEST_F(AuthTest, RejectsNumbersThatAreNotIranianMobiles) {
    // In order: empty, too short, eleven digits that don't begin with 09, a foreign country code,
    // a letter as the last character, and a mobile prefix cut short.
    for (const char* phone : {"", "12345", "02188776655", "+12025550123", "0912345678x", "09123"}) {
        auto reply = RequestCode(phone);
        EXPECT_EQ(reply.Status, 400u) << phone;
        EXPECT_EQ(reply.Json()["error"], "invalid_phone") << reply.Body;
    }
    // The right digits as a JSON number instead of a string, then no body at all: both must be
    // answered as bad requests.
    EXPECT_EQ(server->Call("POST", "/auth/request-otp", nlohmann::json{{"phone", 9123456789}}).Status, 400u);
    EXPECT_EQ(server->Call("POST", "/auth/request-otp").Status, 400u);
}

TEST_F(AuthTest, OneCodeAMinuteAndFiveAnHour) {
    std::string phone = LiveServer::FreshPhone();
    ASSERT_EQ(RequestCode(phone).Status, 200u);
    server->PassTime(20);
    auto tooSoon = RequestCode(phone);
    EXPECT_EQ(tooSoon.Status, 429u);
    EXPECT_EQ(tooSoon.Json()["error"], "too_many_requests") << tooSoon.Body;
    // Real time runs on between the calls too, so a second may tick over on a loaded machine.
    int soonWait = tooSoon.Json().value("retry_after", -1);
    EXPECT_NEAR(soonWait, 40, 2) << "the rest of the minute";
    // Compared with the body's own value and not with 40, so header and body must agree exactly
    // even when a second ticked over.
    EXPECT_EQ(tooSoon.Header("Retry-After"), std::to_string(soonWait));
    // Another number is not held back.
    EXPECT_EQ(RequestCode(LiveServer::FreshPhone()).Status, 200u);

    // Starts at 2 because the first code was already sent. The request refused at 20 s must not
    // use up a slot: if it did, the fifth code would be the sixth entry and be refused here.
    for (int i = 2; i <= 5; ++i) {
        server->PassTime(61);
        EXPECT_EQ(RequestCode(phone).Status, 200u) << "code " << i;
    }
    // Over a minute has passed since the fifth code, so only the hourly limit can refuse the next
    // request.
    server->PassTime(61);
    auto sixth = RequestCode(phone);
    EXPECT_EQ(sixth.Status, 429u) << "a sixth code within the hour";
    EXPECT_EQ(sixth.Json()["error"], "too_many_requests") << sixth.Body;
    // The first code was asked for 20 + 4 × 61 + 61 = 325 s ago: its slot frees in the rest of the hour.
    int hourWait = sixth.Json().value("retry_after", -1);
    EXPECT_NEAR(hourWait, 3600 - 325, 2);
    EXPECT_EQ(sixth.Header("Retry-After"), std::to_string(hourWait));
    // The oldest slot frees after about 3275 s; a full hour takes all five earlier codes out of
    // the window.
    server->PassTime(3600);
    EXPECT_EQ(RequestCode(phone).Status, 200u) << "a new hour";
}

TEST_F(AuthTest, FiveWrongCodesLockTheCode) {
    std::string phone = LiveServer::FreshPhone();
    auto otp = RequestCode(phone);
    std::string code = otp.Json()["dev_code"];
    // The real code could by chance be 000000, in which case 111111 is sent. The guess is thus
    // wrong on every run.
    std::string wrong = code == "000000" ? "111111" : "000000";
    for (int i = 1; i <= 4; ++i) {
        auto reply = Verify(phone, wrong);
        EXPECT_EQ(reply.Status, 400u) << "attempt " << i;
        EXPECT_EQ(reply.Json()["error"], "wrong_code") << reply.Body;
    }
    // The answer changes on the fifth wrong try itself: tries 1 to 4 give 400, this one already
    // 429.
    auto fifth = Verify(phone, wrong);
    EXPECT_EQ(fifth.Status, 429u) << "the fifth wrong code locks";
    EXPECT_EQ(fifth.Json()["error"], "too_many_attempts") << fifth.Body;
    auto locked = Verify(phone, code);
    EXPECT_EQ(locked.Status, 429u) << "the right code no longer works";
    EXPECT_EQ(locked.Json()["error"], "too_many_attempts") << locked.Body;
    EXPECT_FALSE(locked.Header("Retry-After")) << "asking for a new code is not a matter of waiting";

    // A new code starts afresh.
    server->PassTime(61);
    auto fresh = RequestCode(phone);
    EXPECT_EQ(Verify(phone, fresh.Json()["dev_code"]).Status, 200u);
}

TEST_F(AuthTest, CodesExpireAfterFiveMinutesAndOnlyTheNewestCounts) {
    std::string phone = LiveServer::FreshPhone();
    std::string first = RequestCode(phone).Json()["dev_code"];
    server->PassTime(61);
    std::string second = RequestCode(phone).Json()["dev_code"];
    // Two codes can be equal by chance. The older one would then be the valid one too, and
    // checking it would sign the learner in and use it up.
    if (first != second) {
        EXPECT_EQ(Verify(phone, first).Status, 400u) << "an older code";
    }
    // The second code is now at least 300 s old, which is already too old.
    server->PassTime(5 * 60);
    // Each refusal carries its stable code, which the app tells apart.
    struct Case {
        std::string phone, code, error;
    } cases[] = {
        {phone, second, "code_expired"},
        {LiveServer::FreshPhone(), "123456", "no_code"},
        {"not a phone", "123456", "invalid_phone"},
    };
    for (const Case& c : cases) {
        auto reply = Verify(c.phone, c.code);
        EXPECT_EQ(reply.Status, 400u) << c.error;
        EXPECT_EQ(reply.Json()["error"], c.error) << reply.Body;
        EXPECT_TRUE(reply.Json()["message"].is_string()) << "a note for developers: " << reply.Body;
    }
}

TEST_F(AuthTest, LearnerRoutesWantAValidToken) {
    std::string token = server->SignIn(LiveServer::FreshPhone());
    // Ids in the paths, such as order 1, needn't exist: the missing token must be noticed before
    // the server answers that something wasn't found.
    struct Route {
        const char* method;
        const char* path;
    } routes[] = {
        {"GET", "/wallet"},
        {"GET", "/learner/state"},
        {"PUT", "/learner/profile"},
        {"POST", "/learner/session-summary"},
        {"GET", "/scenarios"},
        {"POST", "/chat/stream"},
        {"POST", "/vocab/lookup"},
        {"POST", "/vocab/add"},
        {"GET", "/vocab/list"},
        {"GET", "/vocab/due?limit=1"},
        {"POST", "/vocab/review"},
        {"GET", "/packages"},
        {"POST", "/payments/zarinpal/start"},
        {"GET", "/payments/orders/1"},
        {"GET", "/characters"},
        {"POST", "/characters/vela/unlock"},
        {"GET", "/characters/vela/file"},
    };
    std::string wrong = token;
    // Changes one character and keeps the length, so this token can be refused only for its value.
    // An 'a' becomes 'b', anything else becomes 'a'.
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    for (const auto& r : routes) {
        std::optional<nlohmann::json> body;
        // An empty object is valid JSON but lacks the fields these routes need. A 401 therefore
        // shows that the token is checked before the content of the body.
        if (std::string(r.method) != "GET") body = nlohmann::json::object();
        // No token, one with a changed character, one too short, and the valid one with a
        // character too many, which must not be cut down to a match.
        for (std::string bad : {std::string(), wrong, std::string("short"), token + "0"}) {
            auto reply = server->Call(r.method, r.path, body, bad);
            EXPECT_EQ(reply.Status, 401u) << r.method << " " << r.path << " with '" << bad << "'";
            EXPECT_TRUE(reply.Json()["error"].is_string()) << reply.Body;
        }
    }
    // The token is valid in both calls, passed in a raw header line, so only the scheme decides:
    // Basic is refused, and bearer counts in lower case as well.
    EXPECT_EQ(server->Get("/wallet", "", "Authorization: Basic " + token + "\r\n").Status, 401u);
    EXPECT_EQ(server->Get("/wallet", "", "Authorization: bearer " + token + "\r\n").Status, 200u);
    // Open to anyone: the manifest, packs and thumbnails.
    EXPECT_EQ(server->Get("/models/manifest").Status, 200u);
    EXPECT_EQ(server->Get("/models/packs/vad.zip").Status, 200u);
}

}  // namespace
}  // namespace velunora::testing
