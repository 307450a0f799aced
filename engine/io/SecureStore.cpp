#include "engine/io/SecureStore.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/core/Log.h"
#include "engine/io/DataDir.h"
#include "engine/io/Files.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// A desktop without a keyring must not hold up start-up, and an unlock prompt nobody answers must not
// hang the app: every Secret Service call is cancelled after this long.
constexpr std::chrono::milliseconds ProbeTimeout{1500};
constexpr std::chrono::milliseconds CallTimeout{5000};

const SecretSchema* Schema() {
    static const SecretSchema schema = {
        "org.velunora.Secret",
        SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

// Runs call(cancellable) and cancels it from a timer thread when it takes longer than timeout.
template <typename Call>
auto WithTimeout(std::chrono::milliseconds timeout, Call call) {
    GCancellable* cancellable = g_cancellable_new();
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread timer([&] {
        std::unique_lock lock(mutex);
        if (!done.wait_for(lock, timeout, [&] { return finished; })) g_cancellable_cancel(cancellable);
    });
    auto result = call(cancellable);
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    done.notify_one();
    timer.join();
    g_object_unref(cancellable);
    return result;
}

std::string TakeMessage(GError* error) {
    std::string message = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return message;
}

void CheckKey(std::string_view key) {
    bool ok = !key.empty() && key.front() != '.';
    for (char c : key)
        ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-');
    if (!ok) throw std::invalid_argument("secure store: invalid key \"" + std::string(key) + "\"");
}

}  // namespace

SecureStore::SecureStore(fs::path dataDir, Backend backend) : dataDir(std::move(dataDir)), backend(backend) {}

SecureStore::SecureStore() : SecureStore(DataDir::Path()) {}

bool SecureStore::UsesSecretService() {
    if (backend == Backend::FileOnly) return false;
    if (!secretService) {
        bool answered = WithTimeout(ProbeTimeout, [](GCancellable* c) {
            GError* error = nullptr;
            SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, c, &error);
            if (service == nullptr) {
                Log::Info("secure store: no Secret Service (" + TakeMessage(error) + "); using files");
                return false;
            }
            g_object_unref(service);
            return true;
        });
        secretService = answered;
    }
    return *secretService;
}

fs::path SecureStore::FileFor(std::string_view key, bool createFolder) const {
    fs::path folder = dataDir / "secure";
    if (createFolder) {
        Files::CreateDirectories(folder, 0700);
        // The folder may predate us with looser rights; it holds secrets, so only we may enter it.
        if (::chmod(folder.c_str(), 0700) != 0) Files::ThrowErrno(errno, "cannot protect", folder);
    }
    return folder / std::string(key);
}

std::optional<std::string> SecureStore::Get(std::string_view key) {
    CheckKey(key);
    if (UsesSecretService()) {
        std::string k(key);
        GError* error = nullptr;
        gchar* value = WithTimeout(CallTimeout, [&](GCancellable* c) {
            return secret_password_lookup_sync(Schema(), c, &error, "key", k.c_str(), nullptr);
        });
        if (value != nullptr) {
            std::string result(value);
            secret_password_free(value);
            return result;
        }
        if (error != nullptr) {
            Log::Warning("secure store: Secret Service lookup failed (" + TakeMessage(error) +
                         "); using files");
            secretService = false;
        }
    }
    fs::path file = FileFor(key, false);
    if (!Files::Exists(file)) return std::nullopt;
    return Files::ReadText(file);
}

void SecureStore::Set(std::string_view key, std::string_view value) {
    CheckKey(key);
    if (UsesSecretService()) {
        std::string k(key), v(value), label = "Velunora " + std::string(key);
        GError* error = nullptr;
        gboolean stored = WithTimeout(CallTimeout, [&](GCancellable* c) {
            return secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), v.c_str(),
                                              c, &error, "key", k.c_str(), nullptr);
        });
        if (stored) {
            // A copy left in a file by an earlier fallback would outlive the value it was.
            Files::Delete(FileFor(key, false));
            return;
        }
        Log::Warning("secure store: Secret Service store failed (" + TakeMessage(error) + "); using files");
        secretService = false;
    }
    Files::WriteAtomic(FileFor(key, true), value, 0600);
}

void SecureStore::Delete(std::string_view key) {
    CheckKey(key);
    if (UsesSecretService()) {
        std::string k(key);
        GError* error = nullptr;
        WithTimeout(CallTimeout, [&](GCancellable* c) {
            return secret_password_clear_sync(Schema(), c, &error, "key", k.c_str(), nullptr);
        });
        if (error != nullptr)
            Log::Warning("secure store: Secret Service delete failed (" + TakeMessage(error) + ")");
    }
    Files::Delete(FileFor(key, false));
}

}  // namespace engine
