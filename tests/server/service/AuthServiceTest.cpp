// Sign-in limits on a clock the test moves: token buckets per address and for everyone, with the wait in
// Retry-After; a stranger's requests and wrong guesses never keep the owner from signing in; sessions
// that slide with use, end after the lifetime and on sign-out.
#include "server/service/AuthService.h"

#include <gtest/gtest.h>

#include "server/http/HttpError.h"
#include "server/service/SmsSpool.h"
#include "tests/server/support/TestStore.h"
#include "tests/support/TempDir.h"

using namespace velunora::server;
using velunora::testing::TempDir;
using velunora::testing::TestStore;

namespace {

class AuthServiceTest : public ::testing::Test {
  protected:
    AuthService Make(AuthLimits limits) {
        return AuthService(
            storage, sms, [this] { return now; }, 80, limits);
    }

    // The status and Retry-After of what fn throws (0 and "" when it does not).
    template <typename Fn>
    static std::pair<unsigned, std::string> Refusal(Fn&& fn) {
        try {
            fn();
        } catch (const velunora::server::http::HttpError& e) {
            return {e.Status(), e.RetryAfterSeconds() > 0 ? std::to_string(e.RetryAfterSeconds()) : ""};
        }
        return {0, ""};
    }

    TempDir dir;
    TestStore storage{dir.Path()};
    SmsSpool sms{dir / "sms"};
    std::int64_t now = 1'800'000'000;
};

TEST_F(AuthServiceTest, CodeRequestsAreLimitedPerAddressAndForEveryone) {
    AuthLimits limits;
    limits.CodeRequestsPerAddress = 12;  // two at once, then one every five minutes
    limits.CodeRequestsTotal = 18;       // three at once
    AuthService auth = Make(limits);
    auth.RequestCode("09120000001", "10.0.0.1");
    auth.RequestCode("09120000002", "10.0.0.1");
    auto [status, retry] = Refusal([&] { auth.RequestCode("09120000003", "10.0.0.1"); });
    EXPECT_EQ(status, 429u);
    EXPECT_EQ(retry, "300");

    auth.RequestCode("09120000004", "10.0.0.2");
    auto everyone = Refusal([&] { auth.RequestCode("09120000005", "10.0.0.3"); });
    EXPECT_EQ(everyone.first, 429u) << "a fresh address still meets the total";
    EXPECT_EQ(everyone.second, "200");

    now += 300;
    EXPECT_NO_THROW(auth.RequestCode("09120000003", "10.0.0.1")) << "the buckets fill again";
}

TEST_F(AuthServiceTest, CodeChecksAreLimitedPerAddressAcrossPhones) {
    AuthLimits limits;
    limits.ChecksPerAddress = 18;  // three at once
    AuthService auth = Make(limits);
    for (int i = 0; i < 3; ++i) {
        std::string phone = "0912000010" + std::to_string(i);
        auth.RequestCode(phone, "10.0.0.9");
        EXPECT_EQ(Refusal([&] { auth.VerifyCode(phone, "000000", "10.0.0.9"); }).first, 400u);
    }
    auto [status, retry] = Refusal([&] { auth.VerifyCode("09120000100", "000000", "10.0.0.9"); });
    EXPECT_EQ(status, 429u);
    EXPECT_FALSE(retry.empty());
}

TEST_F(AuthServiceTest, AStrangersRequestsAndGuessesNeverLockTheOwnerOut) {
    AuthLimits generous;  // the buckets out of the way: this is about the limits per phone
    generous.CodeRequestsPerAddress = generous.ChecksPerAddress = 6000;
    AuthService auth = Make(generous);
    const std::string phone = "09121111111";
    // The stranger uses up their own codes for the phone and guesses wrong until the code is locked.
    for (int i = 0; i < AuthService::CodesPerHour; ++i) {
        auth.RequestCode(phone, "10.6.6.6");
        now += AuthService::CodeIntervalSeconds;
    }
    EXPECT_EQ(Refusal([&] { auth.RequestCode(phone, "10.6.6.6"); }).first, 429u);
    for (int i = 0; i < AuthService::AttemptsPerCode; ++i)
        Refusal([&] { auth.VerifyCode(phone, "000000", "10.6.6.6"); });
    EXPECT_EQ(Refusal([&] { auth.VerifyCode(phone, "000000", "10.6.6.6"); }).first, 429u);

    // The owner asks for a code at once, and it works.
    std::string code = auth.RequestCode(phone, "10.1.1.1");
    EXPECT_FALSE(auth.VerifyCode(phone, code, "10.1.1.1").Token.empty());
}

TEST_F(AuthServiceTest, SessionsSlideWithUseEndAfterTheLifetimeAndOnLogout) {
    AuthLimits limits;
    limits.SessionDays = 2;
    AuthService auth = Make(limits);
    std::string code = auth.RequestCode("09122222222", "10.0.0.1");
    std::string token = auth.VerifyCode("09122222222", code, "10.0.0.1").Token;
    auto learner = auth.Authenticate(token);
    ASSERT_TRUE(learner.has_value());

    now += 36 * 3600;
    EXPECT_EQ(auth.Authenticate(token), learner) << "used within the lifetime";
    now += 36 * 3600;
    EXPECT_EQ(auth.Authenticate(token), learner) << "the lifetime runs from the last use";
    now += 48 * 3600;
    EXPECT_FALSE(auth.Authenticate(token).has_value()) << "two days without use";

    code = auth.RequestCode("09122222222", "10.0.0.1");
    token = auth.VerifyCode("09122222222", code, "10.0.0.1").Token;
    EXPECT_TRUE(auth.Logout(token));
    EXPECT_FALSE(auth.Authenticate(token).has_value());
    EXPECT_FALSE(auth.Logout(token)) << "nothing left to end";
}

}  // namespace
