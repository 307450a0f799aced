/*
 * Signs learners in with a six-digit code sent to their phone and keeps the sessions that follow.
 * RequestCode stores a salted hash of a new code and then hands the code to Deliver; VerifyCode
 * checks the newest code and, in one transaction, uses it up, creates the learner if needed and
 * opens a session. Authenticate turns the session's token back into a learner on later requests,
 * and Logout ends it. Codes and tokens reach the store only as hashes, and refusals leave as
 * HttpError.
 */
#include "server/service/AuthService.h"

#include <algorithm>

#include "backend/PhoneNumber.h"
#include "engine/core/Log.h"
#include "engine/io/Sha256.h"
#include "server/http/HttpError.h"
#include "server/service/Metrics.h"
#include "server/service/SecureRandom.h"
#include "server/service/SmsSender.h"
#include "server/service/Store.h"

namespace velunora::server {
namespace {

constexpr std::int64_t Hour = 3600;
// Must not drop below one hour, since the hourly limit in RequestCode counts the stored codes of
// that period.
constexpr std::int64_t KeepCodesSeconds = 24 * Hour;
constexpr std::int64_t SessionRefreshSeconds = 60;

// Codes, locks and learners are all looked up by this text, so both entry points must normalise a
// number before they use it.
std::string NormalizedPhone(std::string_view text) {
    auto phone = tutor::NormalizeIranianMobile(text);
    if (!phone)
        throw http::HttpError(400, "invalid_phone", "expected an Iranian mobile number such as 09121234567");
    return *phone;
}

// Compares in time that depends only on the lengths, so a wrong code teaches nothing about the right one.
bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The salt makes equal codes hash differently. RequestCode and VerifyCode must both come through
// here, or no code would ever match.
std::string HashCode(const std::string& salt, std::string_view code) {
    return engine::Sha256::Hex(salt + std::string(code));
}

}  // namespace

// The second argument is a sixth of the hourly number: 60 gives 10. For 3 the integer division
// gives 0, which is raised to 1.
RateLimiter Bucket(std::string name, int perHour) {
    return RateLimiter(std::move(name), std::max(1, perHour / 6), perHour);
}

AuthService::AuthService(Store& store, SmsSender& sms, Clock clock, int freeCredits, AuthLimits limits)
    : store(store),
      sms(sms),
      clock(clock),
      freeCredits(freeCredits),
      sessionSeconds(std::int64_t(limits.SessionDays) * 24 * Hour),
      requestsPerAddress(Bucket("code requests per address", limits.CodeRequestsPerAddress)),
      requestsTotal(Bucket("code requests", limits.CodeRequestsTotal)),
      checksPerAddress(Bucket("code checks per address", limits.ChecksPerAddress)),
      checksTotal(Bucket("code checks", limits.ChecksTotal)) {}

// Zero means allowed, anything else is the number of seconds to wait. The address is asked first,
// and when it is refused the total is not touched, so one busy address cannot use up the allowance
// of everybody else.
void AuthService::Take(const RateLimiter& perAddress, const RateLimiter& total, const std::string& address) {
    std::int64_t now = clock();
    std::int64_t wait = store.Write([&](StoreTx& tx) {
        std::int64_t taken = perAddress.Take(tx, address, now);
        return taken == 0 ? total.Take(tx, "", now) : taken;
    });
    if (wait > 0)
        throw http::HttpError(429, "too_many_requests", "too many sign-in attempts, try again later",
                              static_cast<int>(wait));
}

std::string AuthService::RequestCode(std::string_view phoneText, const std::string& address) {
    std::string phone = NormalizedPhone(phoneText);
    Take(requestsPerAddress, requestsTotal, address);
    std::int64_t now = clock();
    std::string code;
    // Drawn digit by digit as text, so leading zeros survive: "004217" keeps the six characters
    // VerifyCode insists on.
    for (int i = 0; i < 6; ++i)
        code += static_cast<char>('0' + RandomBelow(10));

    enum class Outcome { Sent, TooSoon, TooMany };
    std::int64_t wait = 0;  // seconds until the limit that refused lets a code through
    std::int64_t issued = 0;
    std::vector<std::int64_t> replaced;
    Outcome outcome = store.Write([&](StoreTx& tx) {
        // Without the lock, two requests for one phone could both pass the interval check before
        // either had stored its code.
        tx.LockPhone(phone);
        tx.DeleteOtpCodesBefore(now - KeepCodesSeconds);
        OtpWindow recent = tx.OtpCodesSince(phone, address, now - Hour);
        // With an interval of 60 seconds and the newest code 20 seconds old, wait is 40. A code
        // exactly as old as the interval no longer blocks.
        if (recent.Newest && *recent.Newest > now - CodeIntervalSeconds) {
            wait = *recent.Newest + CodeIntervalSeconds - now;
            return Outcome::TooSoon;
        }
        if (recent.Count >= CodesPerHour) {
            // The time until the oldest code leaves the window: if it was issued 50 minutes ago,
            // wait is 600 seconds.
            wait = recent.Oldest + Hour - now;
            return Outcome::TooMany;
        }

        // Only the newest code of a phone is good; the ones it replaces are kept aside in case the new one
        // cannot be sent.
        replaced = tx.RetireOtpCodes(phone);
        std::string salt = RandomHex(16);
        issued =
            tx.InsertOtpCode({phone, salt, HashCode(salt, code), address, now, now + CodeLifetimeSeconds});
        return Outcome::Sent;
    });
    // Deliver throws when sending fails, so the return below is reached only for a code that was
    // sent.
    if (outcome == Outcome::Sent) Deliver(phone, code, issued, replaced);
    const int retryAfter = static_cast<int>(std::max<std::int64_t>(wait, 1));
    if (outcome == Outcome::TooSoon)
        throw http::HttpError(429, "too_many_requests", "wait a minute before asking for another code",
                              retryAfter);
    if (outcome == Outcome::TooMany)
        throw http::HttpError(429, "too_many_requests", "too many codes this hour, try again later",
                              retryAfter);
    return code;
}

void AuthService::Deliver(const std::string& phone, const std::string& code, std::int64_t issued,
                          const std::vector<std::int64_t>& replaced) {
    // Outside the write transaction: a provider may take seconds, and every other sign-in waits for it.
    try {
        sms.SendCode(phone, code);
        Metrics::Process().Sms("sent");
        return;
    } catch (const std::exception& error) {
        engine::Log::Warning(std::string("auth: ") + error.what());
        Metrics::Process().Sms("failed");
    }
    // Not sent: the code and its rate-limit slot are taken back, and the codes it replaced are good again.
    store.Write([&](StoreTx& tx) {
        // Taking back the new code and reviving the old ones share one transaction, so no check
        // sees a state in between. What Take counted for the address and in total stays counted.
        tx.DeleteOtpCode(issued);
        for (std::int64_t id : replaced)
            tx.ReviveOtpCode(id);
    });
    throw http::HttpError(503, "sms_unavailable", "the code could not be sent by SMS, try again later");
}

AuthService::Login AuthService::VerifyCode(std::string_view phoneText, std::string_view codeText,
                                           const std::string& address) {
    std::string phone = NormalizedPhone(phoneText);
    Take(checksPerAddress, checksTotal, address);
    // Text that AsciiDigits refuses becomes empty, fails the length check below and counts as a
    // wrong attempt.
    std::string code = tutor::AsciiDigits(codeText).value_or("");
    std::int64_t now = clock();

    // Refusals leave the lambda as a return value and are thrown after Write is done, so a wrong
    // attempt is stored before the caller hears of it.
    enum class Outcome { Accepted, Missing, Expired, Wrong, Locked };
    Login login;
    Outcome outcome = store.Write([&](StoreTx& tx) {
        // One check of a phone at a time, also across processes: every attempt is counted.
        tx.LockPhone(phone);
        login = {};
        auto found = tx.NewestOtpCode(phone);
        if (!found) return Outcome::Missing;
        // Tested before the code is compared, so once the attempts are used up even the right code
        // is refused.
        if (found->Attempts >= AttemptsPerCode) return Outcome::Locked;
        if (now >= found->ExpiresAt) return Outcome::Expired;
        if (code.size() != 6 || !ConstantTimeEquals(HashCode(found->Salt, code), found->CodeHash)) {
            tx.CountOtpAttempt(found->Id);
            // found was read before this attempt was counted, hence the + 1: with a limit of 5 and
            // 4 earlier attempts, this one already answers Locked.
            return found->Attempts + 1 >= AttemptsPerCode ? Outcome::Locked : Outcome::Wrong;
        }
        tx.UseOtpCode(found->Id);

        std::optional<std::int64_t> learner = tx.LearnerByPhone(phone);
        if (!learner) {
            // The welcome credits start the ledger, like every other change of the balance.
            learner = tx.InsertLearner(phone, now, 0);
            tx.Record({*learner, freeCredits, "welcome", "", now});
            login.IsNew = true;
        }
        // 32 random bytes give the 64 hex characters that Authenticate expects. The plain token
        // exists only in the returned Login, so it cannot be read back from the store later.
        login.Token = RandomHex(32);
        tx.InsertSession(engine::Sha256::Hex(login.Token), *learner, now);
        return Outcome::Accepted;
    });
    switch (outcome) {
        case Outcome::Accepted:
            return login;
        case Outcome::Missing:
            throw http::HttpError(400, "no_code", "request a code for this number first");
        case Outcome::Expired:
            throw http::HttpError(400, "code_expired", "request a new code");
        case Outcome::Wrong:
            throw http::HttpError(400, "wrong_code");
        case Outcome::Locked:
            throw http::HttpError(429, "too_many_attempts", "request a new code");
    }
    // Each case above returns or throws, so this is reached only by an Outcome that has no case.
    throw http::HttpError(500, "unreachable");
}

std::optional<std::int64_t> AuthService::Authenticate(std::string_view token) {
    if (token.size() != 64) return std::nullopt;
    std::string hash = engine::Sha256::Hex(token);
    std::int64_t now = clock();
    auto found = store.Read([&](StoreTx& tx) { return tx.FindSession(hash); });
    if (!found) return std::nullopt;
    // LastUsedAt can lag behind by up to a minute: after uses at 0 and 59 seconds it still says 0,
    // and the lifetime counts from there. An expired session is deleted when its token is next
    // presented.
    if (now - found->LastUsedAt >= sessionSeconds) {
        Logout(token);
        return std::nullopt;
    }
    // The lifetime slides with use; a minute's precision spares a write on every request.
    if (now - found->LastUsedAt >= SessionRefreshSeconds)
        store.Write([&](StoreTx& tx) { tx.TouchSession(hash, now); });
    return found->Learner;
}

// The store knows a session only by its token's hash, so the token is hashed the same way as in
// VerifyCode.
bool AuthService::Logout(std::string_view token) {
    std::string hash = engine::Sha256::Hex(token);
    return store.Write([&](StoreTx& tx) { return tx.DeleteSession(hash); });
}

}  // namespace velunora::server
