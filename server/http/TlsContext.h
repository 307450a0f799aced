// The server side of TLS: a context from a certificate chain and its private key, TLS 1.2 at the least
// (1.3 when the client speaks it) with forward-secret AEAD ciphers only.
#pragma once

#include <boost/asio/ssl/context.hpp>

#include <filesystem>
#include <memory>

namespace velunora::server::http {

// Reads both PEM files (the chain, leaf first; the key, unencrypted) and checks that the key belongs to
// the certificate. Throws std::runtime_error naming the file at fault; nothing of the key is ever in it.
std::shared_ptr<boost::asio::ssl::context> MakeServerTlsContext(const std::filesystem::path& certificate,
                                                                const std::filesystem::path& key);

}  // namespace velunora::server::http
