/*
 * Maps each known cause to a string-table entry, and only a rate limit has a variable part, the
 * wait. The overload for exceptions works out cause and wait, then hands both to the one for
 * causes.
 */
#include "app/FailureText.h"

#include <algorithm>

#include "ui/Strings.h"

namespace tutor {
namespace {

// Zero or negative waits read as 1 second. Minutes round up so the learner isn't sent back too
// early: 60 gives 1, 61 gives (61 + 59) / 60 = 2.
std::string WaitText(int seconds) {
    if (seconds < 60) return Strings::T("error.wait_seconds", {{"n", std::max(seconds, 1)}});
    return Strings::T("error.wait_minutes", {{"n", (seconds + 59) / 60}});
}

}  // namespace

std::optional<std::string> FailureSentence(FailureCause cause, std::optional<int> waitSeconds) {
    switch (cause) {
        case FailureCause::Unknown:
            return std::nullopt;
        case FailureCause::NoConnection:
            return Strings::T("error.no_connection");
        case FailureCause::InvalidPhone:
            return Strings::T("error.invalid_phone");
        case FailureCause::TooManyRequests:
            if (waitSeconds)
                return Strings::T("error.too_many_requests_wait", {{"wait", WaitText(*waitSeconds)}});
            return Strings::T("error.too_many_requests");
        case FailureCause::WrongCode:
            return Strings::T("otp.error");
        case FailureCause::CodeExpired:
            return Strings::T("error.code_expired");
        case FailureCause::NoCode:
            return Strings::T("error.no_code");
        case FailureCause::CodeLocked:
            return Strings::T("error.code_locked");
        case FailureCause::ServerError:
            return Strings::T("error.server");
    }
    // Reached only by a value outside the listed causes.
    return std::nullopt;
}

std::optional<std::string> FailureSentence(const std::exception& e) {
    // Null for other error types, which then carry no wait.
    const auto* http = dynamic_cast<const HttpStatusError*>(&e);
    return FailureSentence(CauseOf(e), http != nullptr ? http->RetryAfterSeconds() : std::nullopt);
}

}  // namespace tutor
