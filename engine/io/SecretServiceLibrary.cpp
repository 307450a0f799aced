/*
 * Loads libsecret at run time and fills a table of function pointers through which callers reach
 * it. Open runs the load once per process and keeps either the complete table or the reason it
 * failed. SessionBusKnown looks only at the environment and the file system, so it can be asked
 * first without loading anything.
 */
#include "engine/io/SecretServiceLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace engine {

namespace {

constexpr const char* LibraryName = "libsecret-1.so.0";

// Function is deduced from the field being filled, so the cast gives the signature declared in the
// library's own header.
template <typename Function>
bool Bind(void* handle, const char* name, Function& to, std::string& whyNot) {
    to = reinterpret_cast<Function>(::dlsym(handle, name));
    if (to == nullptr) whyNot = std::string(LibraryName) + " has no " + name;
    return to != nullptr;
}

std::optional<SecretServiceLibrary> Load(std::string& whyNot) {
    // Never closed: GLib's types cannot be unregistered once made.
    void* handle = ::dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror clears its state when read, so it is called once and the result kept.
        const char* error = ::dlerror();
        whyNot = error != nullptr ? error : std::string("cannot open ") + LibraryName;
        return std::nullopt;
    }
    SecretServiceLibrary lib;
    // dlsym on the handle also searches the libraries it pulled in, which is where the GLib calls live.
    const bool bound = Bind(handle, "secret_service_get_sync", lib.ServiceGetSync, whyNot) &&
                       Bind(handle, "secret_password_lookup_sync", lib.PasswordLookupSync, whyNot) &&
                       Bind(handle, "secret_password_store_sync", lib.PasswordStoreSync, whyNot) &&
                       Bind(handle, "secret_password_clear_sync", lib.PasswordClearSync, whyNot) &&
                       Bind(handle, "secret_password_free", lib.PasswordFree, whyNot) &&
                       Bind(handle, "g_cancellable_new", lib.CancellableNew, whyNot) &&
                       Bind(handle, "g_cancellable_cancel", lib.CancellableCancel, whyNot) &&
                       Bind(handle, "g_object_unref", lib.ObjectUnref, whyNot) &&
                       Bind(handle, "g_error_free", lib.ErrorFree, whyNot);
    // The && chain stops at the first missing call, so whyNot names that one and no half-filled
    // table gets out.
    if (!bound) return std::nullopt;
    return lib;
}

bool NonEmpty(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

}  // namespace

const SecretServiceLibrary* SecretServiceLibrary::Open(std::string& whyNot) {
    // Declared before library because Load writes to it while library is initialised. It is kept
    // so that later calls report the same reason.
    static std::string reason;
    static const std::optional<SecretServiceLibrary> library = Load(reason);
    if (!library) whyNot = reason;
    return library ? &*library : nullptr;
}

bool SecretServiceLibrary::SessionBusKnown() {
    if (NonEmpty("DBUS_SESSION_BUS_ADDRESS") || NonEmpty("DISPLAY")) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // With an error_code, a path that cannot be examined counts as no bus instead of throwing.
    std::error_code error;
    return runtime != nullptr && *runtime != '\0' &&
           std::filesystem::exists(std::filesystem::path(runtime) / "bus", error);
}

}  // namespace engine
