// SHA-256 (OpenSSL EVP): incremental, over bytes, or over a file read in 1 MiB blocks. Digests are
// lower-case hex without separators, the form model packs and characters are checked against.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace engine {

class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void Update(std::span<const std::uint8_t> data);
    void Update(std::string_view data);
    // The digest of everything given so far; the object starts over afterwards.
    std::string FinishHex();

    static std::string Hex(std::span<const std::uint8_t> data);
    static std::string Hex(std::string_view data);
    // Streams the file; throws FileNotFound / AccessDenied / IoError. Safe on a worker thread.
    static std::string HexOfFile(const std::filesystem::path& path);

  private:
    struct Context;
    std::unique_ptr<Context> context;
};

}  // namespace engine
