// The protected store for secrets (the session token): the desktop's Secret Service (libsecret) when one
// answers within a short time, otherwise the file secure/<key> (mode 0600, folder 0700) under the data
// dir. Values are never logged, and error messages never contain them. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class SecureStore {
  public:
    enum class Backend : std::uint8_t { Auto = 0, FileOnly = 1 };

    // The store for the data dir. Auto asks the Secret Service on first use (once per process, and only
    // when a session bus is known; the client library is loaded then) and keeps to the file store for the
    // rest of the process when none answers, or for this store when a call to it fails.
    explicit SecureStore(std::filesystem::path dataDir, Backend backend = Backend::Auto);
    SecureStore();  // the data dir's store, Auto

    // A key is a name of letters, digits, '.', '_' and '-' not starting with '.'; anything else throws
    // std::invalid_argument.
    std::optional<std::string> Get(std::string_view key);
    // Stores value durably (replacing an older one) before returning.
    void Set(std::string_view key, std::string_view value);
    // Removes key from both places; nothing happens when it is absent.
    void Delete(std::string_view key);

    // True when values go to the Secret Service (asks it if not asked yet).
    bool UsesSecretService();

  private:
    std::filesystem::path FileFor(std::string_view key, bool createFolder) const;

    std::filesystem::path dataDir;
    Backend backend;
    std::optional<bool> secretService;  // unknown until first use
};

}  // namespace engine
