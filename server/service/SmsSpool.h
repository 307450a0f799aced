// The development SMS sender: every message becomes a new file in a spool folder, which the desktop
// app's SMS reader watches. A file appears complete or not at all (written under a hidden name, then
// renamed), so a reader never sees half a message.
//
// Like a real SMS gateway, a message reaches the phone a little after it was sent: the file is written at
// once (so a failure to send is known while the code can still be taken back) but only shows under its
// name after `delay`. The app starts watching when the code request is answered, so it sees the message
// arrive instead of finding it already there.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "server/service/SmsSender.h"

namespace velunora::server {

class SmsSpool final : public SmsSender {
  public:
    // Creates the folder (mode 0700) when it is missing; throws engine::IoError when it cannot.
    explicit SmsSpool(std::filesystem::path folder, std::chrono::milliseconds delay = {});
    // Delivers whatever is still on its way at once.
    ~SmsSpool() override;
    SmsSpool(const SmsSpool&) = delete;
    SmsSpool& operator=(const SmsSpool&) = delete;

    // Writes the text as "sms-<unix ms>-<sequence>.txt" (mode 0600, the text and nothing else) and
    // returns the path it has, or will have after the delay. Names of files not delivered yet start with
    // "." so that readers skip them. Throws engine::IoError. Any thread.
    std::filesystem::path Send(const std::string& text);
    // Sends the sign-in message with the code, as the provider's template would word it.
    void SendCode(const std::string& phone, const std::string& code) override;

    const std::filesystem::path& Folder() const { return folder; }

  private:
    struct Pending {
        std::filesystem::path hidden, visible;
        std::chrono::steady_clock::time_point due;
    };
    void Deliver(const Pending& message);
    void DeliveryLoop(std::stop_token stop);

    std::filesystem::path folder;
    std::chrono::milliseconds delay;
    std::mutex mutex;
    std::condition_variable_any wake;
    std::deque<Pending> pending;  // in sending order, so due times only grow
    unsigned sequence = 0;
    std::jthread courier;  // last: it stops before the queue goes away
};

}  // namespace velunora::server
