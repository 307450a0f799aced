// SmsConsent: reads the one-time code SMS on the desktop, where there is no SMS. The development SMS
// sender of velunora-server writes each message as a file "sms-<unix ms>-<sequence>.txt" into a spool
// folder shared with the app (--sms-spool); start watches that folder and take returns the newest
// message that arrived after start, once. Any thread; calls are serialised.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tutor::plugin {

class SmsConsent {
  public:
    // Set once by the desktop host from its --sms-spool flag; an empty path turns SMS reading off.
    static void SetSpoolFolder(std::filesystem::path folder);

    // Starts watching: messages already in the folder are not offered. Throws std::runtime_error when
    // no spool folder is set. `activity` is the phone plugin's host activity and is ignored here.
    static bool start(void* activity);
    // The text of the newest message that arrived since start and is newer than the last one taken,
    // or nothing. A message is taken once; older unread ones are passed over with it.
    static std::optional<std::string> take();
    // Stops watching.
    static void stop(void* activity);
};

}  // namespace tutor::plugin
