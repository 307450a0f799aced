// CharacterFile: what the character manager needs of a catalogue entry — the id that names its files,
// where the character file and its thumbnail are on the server, and the file's exact size and SHA-256.
// The app fills it from the backend's catalogue record.
#pragma once

#include <cstdint>
#include <string>

namespace tutor {

struct CharacterFile {
    std::string id;
    std::string url;     // path of the character file under the server's base URL
    std::string thumb;   // path of the thumbnail, optionally ending in "?v=" and a version; may be empty
    std::string sha256;  // hex, either case
    std::int64_t bytes = 0;
};

}  // namespace tutor
