/*
 * Keeps one process-wide table from models directory to the decoder last offered for it, guarded
 * by one mutex. It holds weak pointers, so the table itself never keeps a decoder alive, while the
 * caller of Find shares ownership for as long as it holds the result.
 */
#include "plugin/LiveRecogniser.h"

#include <filesystem>
#include <map>
#include <mutex>

namespace tutor::plugin {
namespace {

std::mutex mutex;
std::map<std::string, std::weak_ptr<PocketSphinxDecoder>>& Served() {
    static std::map<std::string, std::weak_ptr<PocketSphinxDecoder>> served;
    return served;
}

// "models" and "models/" name one directory.
std::string Key(const std::string& modelsDir) {
    return std::filesystem::path(modelsDir).lexically_normal().string();
}

}  // namespace

std::shared_ptr<PocketSphinxDecoder> LiveRecogniser::Find(const std::string& modelsDir) {
    std::lock_guard lock(mutex);
    auto it = Served().find(Key(modelsDir));
    return it == Served().end() ? nullptr : it->second.lock();
}

void LiveRecogniser::Offer(const std::string& modelsDir,
                           const std::shared_ptr<PocketSphinxDecoder>& decoder) {
    std::lock_guard lock(mutex);
    Served()[Key(modelsDir)] = decoder;
}

void LiveRecogniser::Withdraw(const std::string& modelsDir, const PocketSphinxDecoder* decoder) {
    std::lock_guard lock(mutex);
    auto it = Served().find(Key(modelsDir));
    if (it == Served().end()) return;
    auto served = it->second.lock();
    // A newer decoder offered for the same directory stays; an expired entry goes whoever asks.
    if (!served || served.get() == decoder) Served().erase(it);
}

}  // namespace tutor::plugin
