// What went wrong with a request, as far as the learner needs to know: read from the HTTP status and the
// stable code in the "error" field of the server's answer, never from the English of a message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backend/Errors.h"

namespace engine {
class HttpRequest;
}

namespace tutor {

enum class FailureCause : std::uint8_t {
    Unknown = 0,          // nothing the learner can act on is known; the message is shown as it is
    NoConnection = 1,     // no answer came (unreachable server, connection lost, time-out)
    InvalidPhone = 2,     // the number is not an Iranian mobile number
    TooManyRequests = 3,  // a rate limit; the answer may say how long to wait
    WrongCode = 4,        // the code was not the one sent
    CodeExpired = 5,      // the code is too old
    NoCode = 6,           // no code was asked for this number (or it was used already)
    CodeLocked = 7,       // too many wrong codes: this code no longer works
    ServerError = 8,      // the server failed (a 5xx status)
};

// The cause of a failed request from its HTTP status (0 when no answer came) and the server's code.
FailureCause ClassifyFailure(int status, std::string_view serverCode);

// The "error" code of a JSON error answer; empty when the body is not one.
std::string ServerErrorCode(std::string_view body);

// Seconds the server asks the client to wait: the Retry-After header in seconds, else the answer's
// "retry_after"; none when neither says (an HTTP date in the header counts as not saying).
std::optional<int> RetryAfterSeconds(const std::optional<std::string>& header, std::string_view body);

// The error a finished, failed request becomes: its status, message, the server's code and wait.
HttpStatusError RequestFailure(const engine::HttpRequest& request, const std::string& message);

// The cause of any failure: an HttpStatusError's by its status and code, every other error's Unknown.
FailureCause CauseOf(const std::exception& e);

}  // namespace tutor
