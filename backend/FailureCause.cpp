#include "backend/FailureCause.h"

#include <charconv>

#include "backend/Records.h"
#include "engine/net/HttpRequest.h"

namespace tutor {
namespace {

std::optional<ErrorAnswer> ReadErrorAnswer(std::string_view body) {
    try {
        return engine::FromJson<ErrorAnswer>(body);
    } catch (const std::exception&) {
        // Not JSON, not an object, or a field of another type: not an answer that says anything.
        return std::nullopt;
    }
}

}  // namespace

FailureCause ClassifyFailure(int status, std::string_view serverCode) {
    if (status == 0) return FailureCause::NoConnection;
    if (status >= 500) return FailureCause::ServerError;
    struct Known {
        std::string_view code;
        FailureCause cause;
    };
    static constexpr Known known[] = {
        {"invalid_phone", FailureCause::InvalidPhone},
        {"too_many_requests", FailureCause::TooManyRequests},
        {"wrong_code", FailureCause::WrongCode},
        {"code_expired", FailureCause::CodeExpired},
        {"no_code", FailureCause::NoCode},
        {"too_many_attempts", FailureCause::CodeLocked},
    };
    for (const Known& k : known) {
        if (serverCode == k.code) return k.cause;
    }
    // A proxy or an older server may limit without our code; the status alone says it.
    if (status == 429) return FailureCause::TooManyRequests;
    return FailureCause::Unknown;
}

std::string ServerErrorCode(std::string_view body) {
    std::optional<ErrorAnswer> answer = ReadErrorAnswer(body);
    return answer ? answer->error : std::string();
}

std::optional<int> RetryAfterSeconds(const std::optional<std::string>& header, std::string_view body) {
    if (header) {
        int seconds = 0;
        const char* end = header->data() + header->size();
        auto [ptr, ec] = std::from_chars(header->data(), end, seconds);
        if (ec == std::errc() && ptr == end && seconds >= 0) return seconds;
    }
    std::optional<ErrorAnswer> answer = ReadErrorAnswer(body);
    if (answer && answer->retry_after > 0) return answer->retry_after;
    return std::nullopt;
}

HttpStatusError RequestFailure(const engine::HttpRequest& request, const std::string& message) {
    // Only an answer can carry a code; a transfer that broke off has none to read.
    if (request.StatusCode() == 0) return HttpStatusError(0, message);
    return HttpStatusError(request.StatusCode(), message, ServerErrorCode(request.Text()),
                           RetryAfterSeconds(request.ResponseHeader("Retry-After"), request.Text()));
}

FailureCause CauseOf(const std::exception& e) {
    const auto* http = dynamic_cast<const HttpStatusError*>(&e);
    return http != nullptr ? ClassifyFailure(http->Status(), http->ServerCode()) : FailureCause::Unknown;
}

}  // namespace tutor
