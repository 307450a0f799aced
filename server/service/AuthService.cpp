#include "server/service/AuthService.h"

#include <algorithm>

#include "backend/PhoneNumber.h"
#include "engine/core/Log.h"
#include "engine/io/Sha256.h"
#include "server/http/HttpError.h"
#include "server/service/Metrics.h"
#include "server/service/SecureRandom.h"
#include "server/service/SmsSender.h"
#include "server/service/Storage.h"

namespace velunora::server {
namespace {

constexpr std::int64_t Hour = 3600;
constexpr std::int64_t KeepCodesSeconds = 24 * Hour;
constexpr std::int64_t SessionRefreshSeconds = 60;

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

std::string HashCode(const std::string& salt, std::string_view code) {
    return engine::Sha256::Hex(salt + std::string(code));
}

}  // namespace

RateLimiter Bucket(int perHour, const Clock& clock) {
    return RateLimiter(std::max(1, perHour / 6), perHour, clock);
}

AuthService::AuthService(Storage& storage, SmsSender& sms, Clock clock, int freeCredits, AuthLimits limits)
    : storage(storage),
      sms(sms),
      clock(clock),
      freeCredits(freeCredits),
      sessionSeconds(std::int64_t(limits.SessionDays) * 24 * Hour),
      requestsPerAddress(Bucket(limits.CodeRequestsPerAddress, clock)),
      requestsTotal(Bucket(limits.CodeRequestsTotal, clock)),
      checksPerAddress(Bucket(limits.ChecksPerAddress, clock)),
      checksTotal(Bucket(limits.ChecksTotal, clock)) {}

void AuthService::Take(RateLimiter& perAddress, RateLimiter& total, const std::string& address) {
    std::int64_t wait = perAddress.Take(address);
    if (wait == 0) wait = total.Take("");
    if (wait > 0)
        throw http::HttpError(429, "too_many_requests", "too many sign-in attempts, try again later",
                              static_cast<int>(wait));
}

std::string AuthService::RequestCode(std::string_view phoneText, const std::string& address) {
    std::string phone = NormalizedPhone(phoneText);
    Take(requestsPerAddress, requestsTotal, address);
    std::int64_t now = clock();
    std::string code;
    for (int i = 0; i < 6; ++i)
        code += static_cast<char>('0' + RandomBelow(10));

    enum class Outcome { Sent, TooSoon, TooMany };
    std::int64_t wait = 0;  // seconds until the limit that refused lets a code through
    std::int64_t issued = 0;
    std::vector<std::int64_t> replaced;
    Outcome outcome = storage.Write([&](Sql& sql) {
        sql.Prepare("DELETE FROM otp_codes WHERE created_at < ?").BindInt64(1, now - KeepCodesSeconds).Run();
        auto& recent = sql.Prepare(
            "SELECT COUNT(*), MAX(created_at), MIN(created_at) FROM otp_codes WHERE phone = ? AND address = ? "
            "AND created_at > ?");
        recent.BindText(1, phone).BindText(2, address).BindInt64(3, now - Hour).Step();
        if (!recent.IsNull(1) && recent.Int64(1) > now - CodeIntervalSeconds) {
            wait = recent.Int64(1) + CodeIntervalSeconds - now;
            return Outcome::TooSoon;
        }
        if (recent.Int(0) >= CodesPerHour) {
            wait = recent.Int64(2) + Hour - now;
            return Outcome::TooMany;
        }

        // Only the newest code of a phone is good; the ones it replaces are kept aside in case the new one
        // cannot be sent.
        auto& open = sql.Prepare("SELECT id FROM otp_codes WHERE phone = ? AND used = 0").BindText(1, phone);
        while (open.Step())
            replaced.push_back(open.Int64(0));
        sql.Prepare("UPDATE otp_codes SET used = 1 WHERE phone = ? AND used = 0").BindText(1, phone).Run();
        std::string salt = RandomHex(16);
        sql.Prepare(
               "INSERT INTO otp_codes (phone, salt, code_hash, created_at, expires_at, address) VALUES (?, "
               "?, "
               "?, ?, ?, ?)")
            .BindText(1, phone)
            .BindText(2, salt)
            .BindText(3, HashCode(salt, code))
            .BindInt64(4, now)
            .BindInt64(5, now + CodeLifetimeSeconds)
            .BindText(6, address)
            .Run();
        issued = sql.LastInsertRowId();
        return Outcome::Sent;
    });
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
    storage.Write([&](Sql& sql) {
        sql.Prepare("DELETE FROM otp_codes WHERE id = ?").BindInt64(1, issued).Run();
        for (std::int64_t id : replaced)
            sql.Prepare("UPDATE otp_codes SET used = 0 WHERE id = ?").BindInt64(1, id).Run();
    });
    throw http::HttpError(503, "sms_unavailable", "the code could not be sent by SMS, try again later");
}

AuthService::Login AuthService::VerifyCode(std::string_view phoneText, std::string_view codeText,
                                           const std::string& address) {
    std::string phone = NormalizedPhone(phoneText);
    Take(checksPerAddress, checksTotal, address);
    std::string code = tutor::AsciiDigits(codeText).value_or("");
    std::int64_t now = clock();

    enum class Outcome { Accepted, Missing, Expired, Wrong, Locked };
    Login login;
    Outcome outcome = storage.Write([&](Sql& sql) {
        auto& find = sql.Prepare(
            "SELECT id, salt, code_hash, expires_at, attempts FROM otp_codes WHERE phone = ? AND used = 0 "
            "ORDER BY id DESC LIMIT 1");
        if (!find.BindText(1, phone).Step()) return Outcome::Missing;
        std::int64_t id = find.Int64(0);
        std::string salt = find.Text(1);
        std::string hash = find.Text(2);
        std::int64_t expires = find.Int64(3);
        int attempts = find.Int(4);
        if (attempts >= AttemptsPerCode) return Outcome::Locked;
        if (now >= expires) return Outcome::Expired;
        if (code.size() != 6 || !ConstantTimeEquals(HashCode(salt, code), hash)) {
            sql.Prepare("UPDATE otp_codes SET attempts = attempts + 1 WHERE id = ?").BindInt64(1, id).Run();
            return attempts + 1 >= AttemptsPerCode ? Outcome::Locked : Outcome::Wrong;
        }
        sql.Prepare("UPDATE otp_codes SET used = 1 WHERE id = ?").BindInt64(1, id).Run();

        std::int64_t learner = 0;
        auto& existing = sql.Prepare("SELECT id FROM learners WHERE phone = ?");
        if (existing.BindText(1, phone).Step()) {
            learner = existing.Int64(0);
        } else {
            sql.Prepare("INSERT INTO learners (phone, created_at, balance) VALUES (?, ?, ?)")
                .BindText(1, phone)
                .BindInt64(2, now)
                .BindInt64(3, freeCredits)
                .Run();
            learner = sql.LastInsertRowId();
            sql.Prepare(
                   "INSERT INTO ledger (learner_id, delta, reason, created_at) VALUES (?, ?, 'welcome', ?)")
                .BindInt64(1, learner)
                .BindInt64(2, freeCredits)
                .BindInt64(3, now)
                .Run();
            login.IsNew = true;
        }
        login.Token = RandomHex(32);
        sql.Prepare(
               "INSERT INTO sessions (token_hash, learner_id, created_at, last_used_at) VALUES (?, ?, ?, ?)")
            .BindText(1, engine::Sha256::Hex(login.Token))
            .BindInt64(2, learner)
            .BindInt64(3, now)
            .BindInt64(4, now)
            .Run();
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
    throw http::HttpError(500, "unreachable");
}

std::optional<std::int64_t> AuthService::Authenticate(std::string_view token) {
    if (token.size() != 64) return std::nullopt;
    std::string hash = engine::Sha256::Hex(token);
    std::int64_t now = clock();
    struct Found {
        std::int64_t learner, lastUsed;
    };
    auto found = storage.Read([&](Sql& sql) -> std::optional<Found> {
        auto& find = sql.Prepare("SELECT learner_id, last_used_at FROM sessions WHERE token_hash = ?");
        if (!find.BindText(1, hash).Step()) return std::nullopt;
        return Found{find.Int64(0), find.Int64(1)};
    });
    if (!found) return std::nullopt;
    if (now - found->lastUsed >= sessionSeconds) {
        Logout(token);
        return std::nullopt;
    }
    // The lifetime slides with use; a minute's precision spares a write on every request.
    if (now - found->lastUsed >= SessionRefreshSeconds) {
        storage.Write([&](Sql& sql) {
            sql.Prepare("UPDATE sessions SET last_used_at = ? WHERE token_hash = ?")
                .BindInt64(1, now)
                .BindText(2, hash)
                .Run();
        });
    }
    return found->learner;
}

bool AuthService::Logout(std::string_view token) {
    std::string hash = engine::Sha256::Hex(token);
    return storage.Write([&](Sql& sql) {
        sql.Prepare("DELETE FROM sessions WHERE token_hash = ?").BindText(1, hash).Run();
        return sql.Changes() > 0;
    });
}

}  // namespace velunora::server
