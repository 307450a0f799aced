/*
 * Offers messages that appear as files in a spool folder. One process-wide Watch, guarded by its
 * mutex, holds the state: start records the names already in the folder, and take scans for the
 * highest message key that is new since then. No thread runs in the background; the folder is read
 * only inside start and take. Setting a folder ends the current watch, so start must follow it.
 */
#include "plugin/SmsConsent.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>

namespace tutor::plugin {
namespace {

// A code SMS is a line or two; anything much larger is not one of ours.
constexpr std::uintmax_t MaxMessageBytes = 4096;

using MessageKey = std::pair<long long, long long>;  // (unix ms, sequence)

struct Watch {
    std::mutex mutex;
    std::filesystem::path folder;
    bool started = false;
    std::set<std::string> before;  // names present at start
    // Set by take and cleared by start. Keys compare by time first and by sequence second.
    std::optional<MessageKey> lastTaken;

    static Watch& Instance() {
        static Watch watch;
        return watch;
    }
};

// "sms-<ms>-<seq>.txt" → its key; other names are not messages.
std::optional<MessageKey> KeyOf(const std::string& name) {
    constexpr std::string_view prefix = "sms-", suffix = ".txt";
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return std::nullopt;
    std::string_view middle(name.data() + prefix.size(), name.size() - prefix.size() - suffix.size());
    auto dash = middle.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    MessageKey key{};
    auto first = middle.substr(0, dash), second = middle.substr(dash + 1);
    auto a = std::from_chars(first.data(), first.data() + first.size(), key.first);
    auto b = std::from_chars(second.data(), second.data() + second.size(), key.second);
    // Both numbers must use up their whole part: sms-1700-2.txt gives (1700, 2), while
    // sms-1700-2x.txt stops at the x and is refused.
    if (a.ec != std::errc() || a.ptr != first.data() + first.size() || b.ec != std::errc() ||
        b.ptr != second.data() + second.size() || first.empty() || second.empty())
        return std::nullopt;
    return key;
}

}  // namespace

void SmsConsent::SetSpoolFolder(std::filesystem::path folder) {
    auto& w = Watch::Instance();
    std::lock_guard lock(w.mutex);
    w.folder = std::move(folder);
    w.started = false;
}

bool SmsConsent::start(void* /*activity*/) {
    auto& w = Watch::Instance();
    std::lock_guard lock(w.mutex);
    if (w.folder.empty()) throw std::runtime_error("no SMS spool folder is set");
    // Starting again while a watch runs begins afresh: every file now in the folder counts as old,
    // whether or not it was taken.
    w.before.clear();
    w.lastTaken.reset();
    std::error_code ec;
    // A folder that does not exist yet simply has no old messages.
    for (auto it = std::filesystem::directory_iterator(w.folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        w.before.insert(it->path().filename().string());
    w.started = true;
    return true;
}

std::optional<std::string> SmsConsent::take() {
    auto& w = Watch::Instance();
    std::lock_guard lock(w.mutex);
    if (!w.started) return std::nullopt;
    std::optional<MessageKey> newestKey;
    std::filesystem::path newest;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(w.folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        auto key = KeyOf(name);
        // With (1700, 2) taken, (1700, 3) is still new but (1700, 1) is passed over.
        if (!key || w.before.contains(name) || (w.lastTaken && *key <= *w.lastTaken)) continue;
        std::error_code typeError;
        // A directory, or an entry whose type cannot be read, is skipped without an exception.
        if (!it->is_regular_file(typeError)) continue;
        if (!newestKey || *key > *newestKey) {
            newestKey = key;
            newest = it->path();
        }
    }
    if (!newestKey) return std::nullopt;
    // Marked as taken before the file is read, so a message that is too large or does not open is
    // not tried again.
    w.lastTaken = newestKey;
    std::error_code sizeError;
    // On failure file_size gives the largest value of its type, so the size test alone already
    // refuses the file.
    if (std::filesystem::file_size(newest, sizeError) > MaxMessageBytes || sizeError) return std::nullopt;
    std::ifstream in(newest, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The folder stays set, so start can be called again; until then take returns nothing.
void SmsConsent::stop(void* /*activity*/) {
    auto& w = Watch::Instance();
    std::lock_guard lock(w.mutex);
    w.started = false;
    w.before.clear();
}

}  // namespace tutor::plugin
