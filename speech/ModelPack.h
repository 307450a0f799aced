// ModelPack and ModelManifest: the wire records of the backend's speech model packs (GET
// /models/manifest). Fields and defaults as the server speaks them; read by engine/io/Json.h rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/io/Json.h"

namespace tutor {

struct ModelPack {
    std::string id;                   // names the partial file and the installed-marker
    std::string title;                // Persian, for buttons and the progress line
    std::string note;                 // not read by the app
    std::string file;                 // not read by the app
    std::string url;                  // path of the archive on the backend, beginning with "/"
    std::string sha256;               // of the archive, 64 hex digits
    bool required = false;            // needed before voice conversation can start
    std::int64_t bytes = 0;           // size of the archive
    std::int64_t unpacked_bytes = 0;  // not read by the app
    VELUNORA_RECORD(ModelPack, id, title, note, file, url, sha256, required, bytes, unpacked_bytes)
};

struct ModelManifest {
    int version = 0;  // not read by the app
    std::vector<ModelPack> packs;
    VELUNORA_RECORD(ModelManifest, version, packs)
};

}  // namespace tutor
