// The tutor characters offered to learners, read once at start from DIR/catalogue.json. The size and
// SHA-256 of every character file are computed here from the files themselves, so the catalogue can
// never disagree with what a download delivers.
//
// catalogue.json is an array of CatalogueEntry objects: id, name, tagline, persona, file (the character
// file, relative to DIR), thumb_file (optional image, relative to DIR), price_minutes and price_credits
// (either may be left out and follows from the other), voice, category, gender.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "server/service/WireRecords.h"

namespace velunora::server {

// One character as the operator describes it.
struct CatalogueEntry {
    std::string id;
    std::string name;
    std::string tagline;
    std::string persona;
    std::string file;
    std::string thumb_file;
    int price_minutes = -1;
    int price_credits = -1;
    int voice = 0;
    std::string category = "cartoon";
    std::string gender = "f";
    VELUNORA_RECORD(CatalogueEntry, id, name, tagline, persona, file, thumb_file, price_minutes,
                    price_credits, voice, category, gender)
};

// One character as it is served.
struct CharacterEntry {
    wire::TutorCharacter Record;  // unlocked left false: it depends on the learner
    std::filesystem::path File;   // canonical path inside the folder
    std::filesystem::path Thumb;  // empty when the character has no thumbnail
};

class CharacterCatalogue {
  public:
    CharacterCatalogue() = default;

    // Reads and hashes. An empty folder path, or a folder without the index, gives an empty catalogue
    // (the latter with a warning); an entry with an unsafe id or a file missing or outside the folder is
    // left out with a warning; an index that does not read as a list of entries throws engine::JsonError.
    static CharacterCatalogue Load(const std::filesystem::path& folder, double creditsPerMinute);

    const std::vector<CharacterEntry>& Entries() const { return entries; }
    const CharacterEntry* Find(std::string_view id) const;

  private:
    std::vector<CharacterEntry> entries;
};

}  // namespace velunora::server
