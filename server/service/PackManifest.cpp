/*
 * Builds the published pack list at load time from an index file and the archives it names. Load
 * checks each entry, replaces its download details with values measured from the archive, and
 * keeps the finished JSON body next to a name-to-file table. Archive then answers lookups from
 * that table.
 */
#include "server/service/PackManifest.h"

#include "engine/core/Log.h"
#include "engine/io/Files.h"
#include "engine/io/Sha256.h"
#include "server/service/ServedFolder.h"

namespace velunora::server {

PackManifest PackManifest::Load(const std::filesystem::path& folder) {
    PackManifest manifest;
    if (folder.empty()) return manifest;
    auto index = folder / "manifest.json";
    if (!engine::Files::Exists(index)) {
        engine::Log::Warning("packs: no " + index.string() + "; the manifest is empty");
        return manifest;
    }
    auto given = engine::FromJson<wire::ModelManifest>(engine::Files::ReadText(index));
    wire::ModelManifest published{given.version, {}};
    for (auto pack : given.packs) {
        // The first matching problem is the one reported. Archives accepted so far serve as the
        // duplicate check, so the first usable pack with an id wins.
        auto archive = ResolveInside(folder, pack.file);
        std::string problem = !IsSafeId(pack.id)                   ? "unsafe id"
                              : manifest.Archive(pack.id + ".zip") ? "a second pack with this id"
                              : !archive ? "archive missing or outside " + folder.string()
                                         : "";
        if (!problem.empty()) {
            engine::Log::Warning("packs: " + pack.id + " left out: " + problem);
            continue;
        }
        // Whatever the index gave for these three fields is overwritten.
        pack.url = UrlFor(pack.id);
        pack.sha256 = engine::Sha256::HexOfFile(*archive);
        pack.bytes = static_cast<std::int64_t>(engine::Files::Size(*archive));
        manifest.archives.push_back({pack.id + ".zip", *archive});
        published.packs.push_back(std::move(pack));
    }
    manifest.body = engine::ToJson(published);
    return manifest;
}

// The pointer refers into this manifest's own table, so it must not outlive the manifest.
const std::filesystem::path* PackManifest::Archive(std::string_view name) const {
    for (const auto& a : archives)
        if (a.name == name) return &a.file;
    return nullptr;
}

std::string PackManifest::UrlFor(std::string_view id) {
    // The last path segment equals the name Load stores, which is what Archive matches.
    return "/models/packs/" + std::string(id) + ".zip";
}

}  // namespace velunora::server
