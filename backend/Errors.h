// The typed errors of the backend client. Callers match them by type: 402 and the stream's "error" event
// have their own types, every other failed request is an HttpStatusError that carries its status.
#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace tutor {

// HTTP 402 from the server: the learner's balance is exhausted.
class InsufficientCreditsException : public std::runtime_error {
  public:
    InsufficientCreditsException() : std::runtime_error("insufficient_credits") {}
};

// The chat stream carried an "error" event: the server could not produce a reply.
class TutorUnavailableException : public std::runtime_error {
  public:
    TutorUnavailableException() : std::runtime_error("tutor_unavailable") {}
};

// A request that failed: the server answered with a status other than success, or no answer came
// (status 0). The message is the client's text for the request ("GET /wallet failed (401): …"); the
// server's stable error code and the wait it asked for travel beside it, so that nobody reads the text.
class HttpStatusError : public std::runtime_error {
  public:
    HttpStatusError(int status, const std::string& message, std::string serverCode = "",
                    std::optional<int> retryAfterSeconds = std::nullopt)
        : std::runtime_error(message),
          status(status),
          serverCode(std::move(serverCode)),
          retryAfterSeconds(retryAfterSeconds) {}
    int Status() const { return status; }
    // The "error" code of the server's answer ("invalid_phone", "wrong_code", ...); empty when none.
    const std::string& ServerCode() const { return serverCode; }
    // Seconds the server asked to wait before trying again, when it said.
    std::optional<int> RetryAfterSeconds() const { return retryAfterSeconds; }

  private:
    int status;
    std::string serverCode;
    std::optional<int> retryAfterSeconds;
};

// The server no longer accepts the session token: a request was answered 401.
inline bool IsSessionEnded(const std::exception& e) {
    const auto* http = dynamic_cast<const HttpStatusError*>(&e);
    return http != nullptr && http->Status() == 401;
}

}  // namespace tutor
