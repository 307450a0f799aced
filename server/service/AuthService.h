// Sign-in by SMS code: issuing six-digit codes (with expiry and rate limits), checking them (with an
// attempt limit), creating the learner on first sign-in and handing out session tokens that end after a
// time without use or on sign-out. Codes and tokens are stored only as hashes and never logged.
//
// Limits come in two kinds. Per phone and asking address: one code a minute, five an hour, five wrong
// tries a code; a new code clears the tries, and since the counts are per address, a stranger's requests
// and guesses never keep the owner from signing in. Per address and for everyone together: token buckets
// on code requests and code checks, so that no client can send SMS or guess codes in bulk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/service/Clock.h"
#include "server/service/RateLimiter.h"

namespace velunora::server {

class SmsSender;
class Store;

// An hour's worth; each bucket holds a sixth of it (ten minutes' worth) at once.
struct AuthLimits {
    int CodeRequestsPerAddress = 30;
    int CodeRequestsTotal = 3000;
    int ChecksPerAddress = 120;
    int ChecksTotal = 20000;
    int SessionDays = 30;  // a session ends after this long without a request
};

class AuthService {
  public:
    static constexpr int CodeLifetimeSeconds = 5 * 60;
    static constexpr int CodeIntervalSeconds = 60;  // at most one code per phone and address this often
    static constexpr int CodesPerHour = 5;          // per phone and address
    static constexpr int AttemptsPerCode = 5;

    AuthService(Store& store, SmsSender& sms, Clock clock, int freeCredits, AuthLimits limits = {});

    // Issues a code for the phone, sends it by SMS and returns it (the caller decides whether it may be
    // shown). Throws HttpError 400 "invalid_phone" for a number that is not an Iranian mobile, 429
    // "too_many_requests" with the seconds to wait when rate-limited, 503 "sms_unavailable" when the SMS
    // could not be sent (the code is taken back).
    std::string RequestCode(std::string_view phone, const std::string& address);

    struct Login {
        std::string Token;
        bool IsNew = false;
    };
    // Checks the newest code of the phone. Throws HttpError 400 "wrong_code", "code_expired" or "no_code"
    // (also "invalid_phone"), and 429 "too_many_attempts" once the code has seen too many wrong attempts,
    // "too_many_requests" with the seconds to wait when the address or everyone checks too often.
    Login VerifyCode(std::string_view phone, std::string_view code, const std::string& address);

    // The learner a bearer token belongs to; none for an unknown or ended session. Keeps the session alive.
    std::optional<std::int64_t> Authenticate(std::string_view token);
    // Ends the session of the token; false when there was none.
    bool Logout(std::string_view token);

  private:
    // HttpError 429 with Retry-After when either bucket is empty.
    void Take(const RateLimiter& perAddress, const RateLimiter& total, const std::string& address);
    // Sends the stored code; when it cannot, takes it back and throws HttpError 503 "sms_unavailable".
    void Deliver(const std::string& phone, const std::string& code, std::int64_t issued,
                 const std::vector<std::int64_t>& replaced);

    Store& store;
    SmsSender& sms;
    Clock clock;
    int freeCredits;
    std::int64_t sessionSeconds;
    RateLimiter requestsPerAddress, requestsTotal, checksPerAddress, checksTotal;
};

}  // namespace velunora::server
