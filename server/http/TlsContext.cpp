/*
 * Builds a server TLS context in a fixed order: protocol and cipher limits, options, certificate
 * chain, private key, then the check that the two match. Any OpenSSL call that fails ends in a
 * std::runtime_error, so a caller never receives a half-configured context.
 */
#include "server/http/TlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <stdexcept>
#include <string>

namespace velunora::server::http {

namespace ssl = boost::asio::ssl;

namespace {

// TLS 1.2 suites with ECDHE and an AEAD cipher; TLS 1.3 has only such suites and keeps OpenSSL's list.
constexpr const char* Tls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

// Takes the oldest queued error and drops the rest, so that leftovers do not colour a later
// report. The queue belongs to the calling thread, so call this right after the failure, on the
// same thread.
std::string OpenSslReason() {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "unknown error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

}  // namespace

std::shared_ptr<ssl::context> MakeServerTlsContext(const std::filesystem::path& certificate,
                                                   const std::filesystem::path& key) {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
    // Borrowed: the context still owns this handle and frees it.
    SSL_CTX* native = context->native_handle();
    if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_cipher_list(native, Tls12Ciphers) != 1)
        throw std::runtime_error("TLS: cannot set the protocol versions: " + OpenSslReason());
    context->set_options(ssl::context::default_workarounds | ssl::context::no_compression |
                         ssl::context::single_dh_use | SSL_OP_NO_RENEGOTIATION);
    // Since OpenSslReason reports the oldest entry, anything queued earlier would be blamed on the
    // certificate.
    ERR_clear_error();
    if (SSL_CTX_use_certificate_chain_file(native, certificate.c_str()) != 1)
        throw std::runtime_error("TLS certificate " + certificate.string() + ": " + OpenSslReason());
    if (SSL_CTX_use_PrivateKey_file(native, key.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("TLS key " + key.string() + ": " + OpenSslReason());
    // Needs both loaded first; a mismatched pair fails here at setup rather than in client
    // handshakes.
    if (SSL_CTX_check_private_key(native) != 1)
        throw std::runtime_error("TLS key " + key.string() + " does not belong to the certificate " +
                                 certificate.string());
    return context;
}

}  // namespace velunora::server::http
