/*
 * Turns the operator's index into the records served to the app. Each entry has its paths resolved
 * and is checked; a bad one is logged and skipped, so it does not stop the rest from loading. For
 * the others the hash, size, URLs and missing price are derived.
 */
#include "server/service/CharacterCatalogue.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/io/Files.h"
#include "engine/io/Sha256.h"
#include "server/service/ServedFolder.h"

namespace velunora::server {

CharacterCatalogue CharacterCatalogue::Load(const std::filesystem::path& folder, double creditsPerMinute) {
    CharacterCatalogue catalogue;
    if (folder.empty()) return catalogue;
    auto index = folder / "catalogue.json";
    if (!engine::Files::Exists(index)) {
        engine::Log::Warning("characters: no " + index.string() + "; the catalogue is empty");
        return catalogue;
    }
    for (const auto& given : engine::FromJson<std::vector<CatalogueEntry>>(engine::Files::ReadText(index))) {
        auto file = ResolveInside(folder, given.file);
        // Empty both when no thumbnail was given and when the given one did not resolve; the check
        // below tells them apart by looking at thumb_file again.
        auto thumb = given.thumb_file.empty() ? std::nullopt : ResolveInside(folder, given.thumb_file);
        // The first problem that applies is the one reported. Find sees only entries already
        // accepted, so a rejected entry does not block a later one with the same id.
        std::string problem = !IsSafeId(given.id)                   ? "unsafe id"
                              : catalogue.Find(given.id) != nullptr ? "a second character with this id"
                              : !file ? "file missing or outside " + folder.string()
                              : !given.thumb_file.empty() && !thumb
                                  ? "thumbnail missing or outside " + folder.string()
                                  : "";
        if (!problem.empty()) {
            engine::Log::Warning("characters: " + given.id + " left out: " + problem);
            continue;
        }
        CharacterEntry e;
        e.File = *file;
        e.Thumb = thumb.value_or(std::filesystem::path{});
        auto& r = e.Record;
        r.id = given.id;
        r.name = given.name.empty() ? given.id : given.name;
        r.tagline = given.tagline;
        r.persona = given.persona;
        r.sha256 = engine::Sha256::HexOfFile(e.File);
        r.bytes = static_cast<std::int64_t>(engine::Files::Size(e.File));
        r.url = "/characters/" + r.id + "/file";
        // The version follows the image's content, so the app fetches a changed thumbnail again.
        if (thumb)
            r.thumb = "/characters/" + r.id + "/thumb?v=" + engine::Sha256::HexOfFile(e.Thumb).substr(0, 12);
        r.price_credits = given.price_credits;
        r.price_minutes = given.price_minutes;
        // A negative price means "not given". This case must come first: otherwise the missing
        // value would be derived from the other -1. At 2.5 credits a minute, 3 minutes give 7.5,
        // rounded up to 8 credits, and 8 credits give 3.2, rounded up to 4 minutes. When both are
        // given, both stand, even if they disagree.
        if (r.price_credits < 0 && r.price_minutes < 0) r.price_credits = r.price_minutes = 0;
        if (r.price_credits < 0)
            r.price_credits = static_cast<int>(std::ceil(r.price_minutes * creditsPerMinute));
        if (r.price_minutes < 0)
            r.price_minutes = static_cast<int>(std::ceil(r.price_credits / creditsPerMinute));
        r.voice = given.voice;
        r.category = given.category;
        r.gender = given.gender;
        catalogue.entries.push_back(std::move(e));
    }
    return catalogue;
}

// The pointer leads into the entries vector, so it is valid only as long as the catalogue lives
// and its entries do not change.
const CharacterEntry* CharacterCatalogue::Find(std::string_view id) const {
    for (const auto& e : entries)
        if (e.Record.id == id) return &e;
    return nullptr;
}

}  // namespace velunora::server
