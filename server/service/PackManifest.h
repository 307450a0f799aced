// The speech model packs, read once at start from DIR/manifest.json (a ModelManifest whose packs name
// their archive in `file`, relative to DIR). The server fills in each pack's url, sha256 and bytes from
// the archive itself, so the manifest can never disagree with what a download delivers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "server/service/WireRecords.h"

namespace velunora::server {

class PackManifest {
  public:
    PackManifest() = default;

    // Reads and hashes. An empty folder path, or a folder without manifest.json, gives an empty manifest
    // (the latter with a warning); a pack with an unsafe id or an archive missing or outside the folder
    // is left out with a warning; an index that does not read as a manifest throws engine::JsonError.
    static PackManifest Load(const std::filesystem::path& folder);

    // The body of GET /models/manifest.
    const std::string& Body() const { return body; }
    // The archive published under "/models/packs/<name>"; none for any other name.
    const std::filesystem::path* Archive(std::string_view name) const;
    static std::string UrlFor(std::string_view id);

  private:
    struct Pack {
        std::string name;  // "<id>.zip"
        std::filesystem::path file;
    };
    std::vector<Pack> archives;
    std::string body = engine::ToJson(wire::ModelManifest{.version = 1, .packs = {}});
};

}  // namespace velunora::server
