/*
 * Computes SHA-256 through an OpenSSL digest context that each object owns behind a pointer.
 * Construction starts a digest, Update feeds it, and FinishHex ends it and starts the next, so
 * callers need no reset between digests. The static helpers run this same sequence on a local
 * object, and the file variant feeds it block by block, so its memory use does not grow with the
 * file.
 */
#include "engine/io/Sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/io/Files.h"

namespace engine {

struct Sha256::Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
    // Also catches a failed allocation of ctx, which the field initialiser leaves as null.
    void Start() {
        if (ctx == nullptr || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1)
            throw IoError("sha256: cannot initialise the digest");
    }
};

Sha256::Sha256() : context(std::make_unique<Context>()) {
    context->Start();
}
Sha256::~Sha256() = default;
// A moved-from object has no context left: it may be destroyed or assigned to, but not fed or
// finished.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Update(std::span<const std::uint8_t> data) {
    if (!data.empty() && EVP_DigestUpdate(context->ctx, data.data(), data.size()) != 1)
        throw IoError("sha256: digest update failed");
}

void Sha256::Update(std::string_view data) {
    Update(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

std::string Sha256::FinishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context->ctx, digest, &length) != 1) throw IoError("sha256: digest failed");
    // A finished EVP context takes no more data until it is initialised again.
    context->Start();
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0xAF gives 0xAF >> 4 = 10, "a", then 0xAF & 15 = 15, "f".
        hex.push_back(digits[digest[i] >> 4]);
        hex.push_back(digits[digest[i] & 15]);
    }
    return hex;
}

std::string Sha256::Hex(std::span<const std::uint8_t> data) {
    Sha256 sha;
    sha.Update(data);
    return sha.FinishHex();
}

std::string Sha256::Hex(std::string_view data) {
    Sha256 sha;
    sha.Update(data);
    return sha.FinishHex();
}

std::string Sha256::HexOfFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Files::ThrowErrno(errno, "cannot open", path);
    // Read-ahead helps the kernel stream the file while we hash the previous block.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<std::uint8_t> buffer(1 << 20);
    Sha256 sha;
    try {
        for (;;) {
            ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0) {
                // A signal interrupted the call before any byte was read, so the same read is
                // tried again.
                if (errno == EINTR) continue;
                Files::ThrowErrno(errno, "cannot read", path);
            }
            if (n == 0) break;
            sha.Update(std::span(buffer.data(), static_cast<std::size_t>(n)));
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return sha.FinishHex();
}

}  // namespace engine
