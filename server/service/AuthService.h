// Sign-in by SMS code: issuing six-digit codes (with expiry and rate limits), checking them (with an
// attempt limit), creating the learner on first sign-in and handing out session tokens. Codes and tokens
// are stored only as hashes and never logged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/service/Clock.h"

namespace velunora::server {

class SmsSpool;
class Storage;

class AuthService {
  public:
    static constexpr int CodeLifetimeSeconds = 5 * 60;
    static constexpr int CodeIntervalSeconds = 60;  // at most one code per phone this often
    static constexpr int CodesPerHour = 5;
    static constexpr int AttemptsPerCode = 5;

    AuthService(Storage& storage, SmsSpool& sms, Clock clock, int freeCredits);

    // Issues a code for the phone, sends it by SMS and returns it (the caller decides whether it may be
    // shown). Throws HttpError 400 "invalid_phone" for a number that is not an Iranian mobile, 429
    // "too_many_requests" with the seconds to wait when rate-limited.
    std::string RequestCode(std::string_view phone);

    struct Login {
        std::string Token;
        bool IsNew = false;
    };
    // Checks the newest code of the phone. Throws HttpError 400 "wrong_code", "code_expired" or "no_code"
    // (also "invalid_phone"), and 429 "too_many_attempts" once the code has seen too many wrong attempts.
    Login VerifyCode(std::string_view phone, std::string_view code);

    // The learner a bearer token belongs to; none for an unknown token.
    std::optional<std::int64_t> Authenticate(std::string_view token);

  private:
    Storage& storage;
    SmsSpool& sms;
    Clock clock;
    int freeCredits;
};

}  // namespace velunora::server
