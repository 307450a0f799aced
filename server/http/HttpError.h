// Thrown by a route handler to answer with an HTTP error status; the router turns it into the JSON
// answer {"error": code}, with "message" when a note is given and, for a status that asks the client to
// wait, "retry_after" in seconds and the Retry-After header. The code is what clients tell apart, so it
// stays stable; the note is English for developers and may change.
#pragma once

#include <stdexcept>
#include <string>

namespace velunora::server::http {

class HttpError : public std::runtime_error {
  public:
    HttpError(unsigned status, const std::string& code, std::string message = "", int retryAfterSeconds = 0)
        : std::runtime_error(code),
          status(status),
          message(std::move(message)),
          retryAfterSeconds(retryAfterSeconds) {}
    unsigned Status() const { return status; }
    // The stable code (what()).
    const char* Code() const { return what(); }
    const std::string& Message() const { return message; }
    // Seconds before asking again makes sense; 0 when the answer does not say.
    int RetryAfterSeconds() const { return retryAfterSeconds; }

  private:
    unsigned status;
    std::string message;
    int retryAfterSeconds;
};

}  // namespace velunora::server::http
