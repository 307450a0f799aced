// Secrets (API keys, merchant ids) live in files the operator protects, never on the command line where
// every user of the machine can read them.
#pragma once

#include <filesystem>
#include <string>

namespace velunora::server {

// The file's text without surrounding blanks and line ends. Throws std::runtime_error naming the file
// (never its content) when it cannot be read or holds nothing.
std::string ReadSecretFile(const std::filesystem::path& path);

}  // namespace velunora::server
