// SmsConsent: the login screen's bridge to the plugin's SMS reader, and the rule that finds the one-time
// code in a message. Every failure of the plugin reads as a value: Start logs "sms consent: <message>"
// and answers false, TakeCode answers no code, Stop ignores it. Main thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tutor {

class SmsConsent {
  public:
    // True when the plugin began waiting for an SMS.
    static bool Start();
    // The code of an SMS received since Start, or none (no SMS, no code in it, or a plugin failure).
    static std::optional<std::string> TakeCode();
    static void Stop();

    // The first run of exactly six digits with no digit right before or after it, once Arabic-Indic and
    // Persian digits have become ASCII ones; none when there is no such run.
    static std::optional<std::string> ExtractCode(std::string_view text);
};

}  // namespace tutor
