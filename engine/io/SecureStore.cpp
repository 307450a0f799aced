/*
 * Keeps small secrets by key, either in the desktop's Secret Service or in one private file per
 * key. Get, Set and Delete first check the key, then ask UsesSecretService, which rests on a probe
 * made once per process. Calls to the service run through WithTimeout so that they can be
 * cancelled. A failed lookup or store switches this object to files for the rest of its life, and
 * the same operation then carries on with the file.
 */
#include "engine/io/SecureStore.h"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/core/Log.h"
#include "engine/io/DataDir.h"
#include "engine/io/Files.h"
#include "engine/io/SecretServiceLibrary.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// A desktop without a keyring must not hold up start-up, and an unlock prompt nobody answers must not
// hang the app: every Secret Service call is cancelled after this long.
constexpr std::chrono::milliseconds ProbeTimeout{1500};
// Longer than the probe's limit; an unlock prompt has these five seconds to be answered.
constexpr std::chrono::milliseconds CallTimeout{5000};

// Lookup, store and clear must all pass this same schema: with SECRET_SCHEMA_NONE its name takes
// part in matching, so a changed name would no longer find the values stored before. The entry
// with a null name ends the attribute list.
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
auto WithTimeout(const SecretServiceLibrary& lib, std::chrono::milliseconds timeout, Call call) {
    // The call runs on the caller's thread and only the cancelling happens on the timer's.
    // Cancelling makes the call return early with an error, so the caller still gets its result
    // the normal way.
    GCancellable* cancellable = lib.CancellableNew();
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread timer([&] {
        std::unique_lock lock(mutex);
        // The predicate covers a call that finishes before the timer starts waiting, when the
        // notification would be missed, and it also ignores spurious wake-ups.
        if (!done.wait_for(lock, timeout, [&] { return finished; })) lib.CancellableCancel(cancellable);
    });
    auto result = call(cancellable);
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    done.notify_one();
    // The join must come before the unref and the return, because the timer uses cancellable and
    // this function's locals by reference.
    timer.join();
    lib.ObjectUnref(cancellable);
    return result;
}

// Takes ownership of error and frees it, so the caller must not use it afterwards. The text is
// copied out first; a null error gives "unknown error".
std::string TakeMessage(const SecretServiceLibrary& lib, GError* error) {
    std::string message = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr) lib.ErrorFree(error);
    return message;
}

// Asks once per process whether a Secret Service answers: every store of the process shares the answer,
// so a desktop without one pays the probe's wait once. The library when it does, else null.
const SecretServiceLibrary* ProbeSecretService() {
    // The static's initialiser runs once, so a negative answer is remembered too, and a service
    // started later is not noticed by this process.
    static const SecretServiceLibrary* answered = []() -> const SecretServiceLibrary* {
        if (!SecretServiceLibrary::SessionBusKnown()) {
            Log::Info("secure store: no session bus; using files");
            return nullptr;
        }
        std::string whyNot;
        const SecretServiceLibrary* lib = SecretServiceLibrary::Open(whyNot);
        if (lib == nullptr) {
            Log::Info("secure store: no Secret Service client (" + whyNot + "); using files");
            return nullptr;
        }
        const bool found = WithTimeout(*lib, ProbeTimeout, [&](GCancellable* c) {
            GError* error = nullptr;
            // Asking for an open session makes the probe talk to the service, so one that cannot
            // open a session counts as absent.
            SecretService* service = lib->ServiceGetSync(SECRET_SERVICE_OPEN_SESSION, c, &error);
            if (service == nullptr) {
                Log::Info("secure store: no Secret Service (" + TakeMessage(*lib, error) + "); using files");
                return false;
            }
            // Only the answer matters here; the later password calls are not given this service
            // object, so its reference is released.
            lib->ObjectUnref(service);
            return true;
        });
        return found ? lib : nullptr;
    }();
    return answered;
}

// The key becomes a file name in FileFor. Without '/' and a leading '.', it cannot name another
// folder: "session-1" passes, while "../x", "a/b" and "" throw.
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
    // Cached per store, apart from the process-wide answer, so that a failing call can turn the
    // service off for this store alone.
    if (!secretService) secretService = ProbeSecretService() != nullptr;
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
        // Not null here: UsesSecretService is true only if the probe returned a library, and that
        // answer does not change.
        const SecretServiceLibrary& lib = *ProbeSecretService();
        std::string k(key);
        GError* error = nullptr;
        // The lookup takes name and value pairs ended by a null pointer, and needs C strings,
        // hence the copy of key in k.
        gchar* value = WithTimeout(lib, CallTimeout, [&](GCancellable* c) {
            return lib.PasswordLookupSync(Schema(), c, &error, "key", k.c_str(), nullptr);
        });
        if (value != nullptr) {
            std::string result(value);
            // The returned string belongs to the library's allocator, so it is copied and then
            // given back through its own free function.
            lib.PasswordFree(value);
            return result;
        }
        // A null value without an error means that the service has no such key. The file is still
        // read below, as an earlier fallback may have left the value there.
        if (error != nullptr) {
            Log::Warning("secure store: Secret Service lookup failed (" + TakeMessage(lib, error) +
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
        const SecretServiceLibrary& lib = *ProbeSecretService();
        std::string k(key), v(value), label = "Velunora " + std::string(key);
        GError* error = nullptr;
        gboolean stored = WithTimeout(lib, CallTimeout, [&](GCancellable* c) {
            return lib.PasswordStoreSync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), v.c_str(), c,
                                         &error, "key", k.c_str(), nullptr);
        });
        if (stored) {
            // A copy left in a file by an earlier fallback would outlive the value it was.
            Files::Delete(FileFor(key, false));
            return;
        }
        Log::Warning("secure store: Secret Service store failed (" + TakeMessage(lib, error) +
                     "); using files");
        // Set before the file is written, so that the next Get on this store reads the file and
        // not an older value in the service.
        secretService = false;
    }
    // Only here is the folder created and its mode enforced; Get and Delete pass false and leave
    // the disk layout alone.
    Files::WriteAtomic(FileFor(key, true), value, 0600);
}

void SecureStore::Delete(std::string_view key) {
    CheckKey(key);
    if (UsesSecretService()) {
        const SecretServiceLibrary& lib = *ProbeSecretService();
        std::string k(key);
        GError* error = nullptr;
        WithTimeout(lib, CallTimeout, [&](GCancellable* c) {
            return lib.PasswordClearSync(Schema(), c, &error, "key", k.c_str(), nullptr);
        });
        if (error != nullptr)
            Log::Warning("secure store: Secret Service delete failed (" + TakeMessage(lib, error) + ")");
    }
    // Reached whether or not the service was used or its clear failed, so a copy left by a
    // fallback goes too.
    Files::Delete(FileFor(key, false));
}

}  // namespace engine
