/*
 * Writes each message under a hidden name and renames it: inside Send itself when the delay is
 * zero, otherwise on a single courier thread. Senders append to a queue and the courier takes from
 * its front, with one mutex guarding the queue and the sequence number. The destructor joins the
 * courier first, then delivers what it left behind.
 */
#include "server/service/SmsSpool.h"

#include "engine/core/Log.h"
#include "engine/io/Files.h"

namespace velunora::server {

SmsSpool::SmsSpool(std::filesystem::path folderPath, std::chrono::milliseconds deliveryDelay)
    : folder(std::move(folderPath)), delay(deliveryDelay) {
    engine::Files::CreateDirectories(folder, 0700);
    // Without a delay `courier` stays unjoinable, which the destructor tests.
    if (delay.count() > 0) courier = std::jthread([this](std::stop_token stop) { DeliveryLoop(stop); });
}

SmsSpool::~SmsSpool() {
    if (courier.joinable()) {
        courier.request_stop();
        wake.notify_all();
        courier.join();
    }
    // No lock is needed here: the only other thread has been joined.
    for (const auto& message : pending)
        Deliver(message);
}

void SmsSpool::SendCode(const std::string&, const std::string& code) {
    Send("کد ورود شما به ولونورا: " + code + "\nاین کد تا ۵ دقیقه معتبر است. آن را به کسی ندهید.");
}

std::filesystem::path SmsSpool::Send(const std::string& text) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    // Held from the due time to the push, so queue order is due order: with a 2000 ms delay, sends
    // at 0 and 500 fall due at 2000 and 2500.
    std::unique_lock lock(mutex);
    std::string name = "sms-" + std::to_string(ms) + "-" + std::to_string(sequence++) + ".txt";
    // Written whole under a hidden name first (its own temporary is hidden too), then given its name.
    Pending message{folder / ("." + name), folder / name, std::chrono::steady_clock::now() + delay};
    engine::Files::WriteAtomic(message.hidden, text, 0600);
    if (delay.count() == 0) {
        lock.unlock();
        // A failed rename reaches the caller here, unlike in Deliver.
        engine::Files::Move(message.hidden, message.visible);
        return message.visible;
    }
    pending.push_back(message);
    wake.notify_all();
    return message.visible;
}

// Logs a failed rename instead of throwing, since an exception leaving the courier thread or the
// destructor would end the process.
void SmsSpool::Deliver(const Pending& message) {
    try {
        engine::Files::Move(message.hidden, message.visible);
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("sms: could not deliver ") + message.visible.filename().string() +
                             ": " + e.what());
    }
}

void SmsSpool::DeliveryLoop(std::stop_token stop) {
    std::unique_lock lock(mutex);
    while (!stop.stop_requested()) {
        if (pending.empty()) {
            wake.wait(lock, stop, [this] { return !pending.empty(); });
            continue;
        }
        Pending next = pending.front();
        // Only the deadline or the stop end this wait: the front is always the message due first.
        wake.wait_until(lock, stop, next.due, [] { return false; });
        // Tested before the pop, so a message whose wait was cut short is still queued for the
        // destructor.
        if (stop.stop_requested()) break;
        pending.pop_front();
        lock.unlock();
        Deliver(next);
        lock.lock();
    }
}

}  // namespace velunora::server
