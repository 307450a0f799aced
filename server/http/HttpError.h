// Thrown by a route handler to answer with an HTTP error status; the router turns it into the JSON
// answer {"error": message}.
#pragma once

#include <stdexcept>
#include <string>

namespace velunora::server::http {

class HttpError : public std::runtime_error {
  public:
    HttpError(unsigned status, const std::string& message) : std::runtime_error(message), status(status) {}
    unsigned Status() const { return status; }

  private:
    unsigned status;
};

}  // namespace velunora::server::http
