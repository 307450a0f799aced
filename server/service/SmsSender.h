// Where a sign-in code goes out: the development spool (a file per message) or an SMS provider's
// one-time-code API. Either way the caller only hands over the number and the code.
#pragma once

#include <string>

namespace velunora::server {

class SmsSender {
  public:
    virtual ~SmsSender() = default;
    // Sends the sign-in code to the phone (+989xxxxxxxxx). Throws std::runtime_error when it could not be
    // sent, so that the code can be taken back. Any thread; may block for the sender's time-out.
    virtual void SendCode(const std::string& phone, const std::string& code) = 0;
};

}  // namespace velunora::server
