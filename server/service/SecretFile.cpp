/*
 * Reads a secret from a file and trims it, reporting failures by path alone.
 */
#include "server/service/SecretFile.h"

#include <stdexcept>

#include "engine/io/Files.h"

namespace velunora::server {

std::string ReadSecretFile(const std::filesystem::path& path) {
    std::string text;
    try {
        text = engine::Files::ReadText(path);
    } catch (const std::exception&) {
        // Replaces the reader's own message, so only the path is passed on.
        throw std::runtime_error("cannot read the secret file " + path.string());
    }
    const char* blanks = " \t\r\n";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        throw std::runtime_error("the secret file " + path.string() + " is empty");
    // For " abc\n", first is 1 and the last kept index is 3, giving a length of 3: "abc".
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace velunora::server
