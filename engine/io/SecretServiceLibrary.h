// libsecret, opened the first time the secure store may reach a Secret Service: the client calls and the
// few GLib calls around them. Loading it brings GLib, GObject and GIO into the process (several MiB
// resident), so a process that never reaches a session bus never loads it. Main thread only.
#pragma once

#include <libsecret/secret.h>

#include <string>

namespace engine {

struct SecretServiceLibrary {
    decltype(&secret_service_get_sync) ServiceGetSync = nullptr;
    decltype(&secret_password_lookup_sync) PasswordLookupSync = nullptr;
    decltype(&secret_password_store_sync) PasswordStoreSync = nullptr;
    decltype(&secret_password_clear_sync) PasswordClearSync = nullptr;
    decltype(&secret_password_free) PasswordFree = nullptr;
    decltype(&g_cancellable_new) CancellableNew = nullptr;
    decltype(&g_cancellable_cancel) CancellableCancel = nullptr;
    decltype(&g_object_unref) ObjectUnref = nullptr;
    decltype(&g_error_free) ErrorFree = nullptr;

    // The process's copy, opened on the first call and kept; null when the library or one of its calls
    // is missing, with the reason in whyNot.
    static const SecretServiceLibrary* Open(std::string& whyNot);

    // Whether a session bus could answer at all, found as GDBus itself looks for one: an address in
    // DBUS_SESSION_BUS_ADDRESS, the user's bus socket in XDG_RUNTIME_DIR, or a display to autolaunch on.
    static bool SessionBusKnown();
};

}  // namespace engine
