// CharacterManager: the device's side of the character catalogue — where character files and thumbnails
// live under the data dir, whether a catalogue entry is installed, a character's bytes (the shipped
// model for the built-in character), downloads with resume, progress, cancellation and a SHA-256 check,
// and thumbnails cached in memory and on disk. The catalogue itself is the app's, which hands over its
// entries (TutorCharacter, the backend's wire record) and the way to the server (CharacterSource).
//
// Main thread; only a download's hash check and final move run on a worker. At most one download per
// id at a time (both would write the same partial file). Download failures are IoErrors with the texts
// the character sheet turns into its own wording.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "avatars/CharacterSource.h"
#include "backend/Records.h"
#include "engine/core/Cancellation.h"
#include "engine/core/Task.h"
#include "engine/io/Sprite.h"

namespace tutor {

class CharacterManager {
  public:
    // Id of the built-in character, which needs no download.
    static constexpr std::string_view BundledId = "vela";
    static constexpr std::string_view BundledModel = "Characters/Base_Female";
    static constexpr std::string_view BundledThumb = "Characters/vela_thumb";

    // Keeps api for every request; creates no directory.
    explicit CharacterManager(const CharacterSource& api);
    CharacterManager(const CharacterSource& api, std::filesystem::path root);

    const CharacterSource& Api() const { return api; }

    // True for the built-in character; otherwise the file and its marker exist and the marker (trimmed)
    // equals c.sha256 exactly.
    bool IsInstalled(const TutorCharacter& c) const;
    // The installed file's bytes (for any id), else the shipped model for the built-in id, else none.
    std::optional<std::vector<std::uint8_t>> Read(const std::string& id) const;
    // Downloads c's file into place: resumes a partial file with a Range request, reports progress 0..1
    // once per frame, checks the SHA-256 on a worker, moves the file into place and writes the marker.
    // Fails with "download failed (STATUS)", "the server ignored the resume request; try again", "the
    // downloaded file is damaged, try again", or "bad character url" for a url that would leave the server;
    // a cancellation aborts and keeps the partial file.
    engine::Task<void> Download(TutorCharacter c, std::function<void(float)> progress,
                                engine::CancellationToken ct);
    // c's thumbnail from memory, disk or the server (the shipped one for the built-in character); none
    // when there is none (nothing cached, so a later call tries again). Failures are logged.
    engine::Task<engine::SpritePtr> GetThumb(TutorCharacter c);

    std::filesystem::path FileOf(const std::string& id) const { return root / (id + ".vrm"); }
    std::filesystem::path PartOf(const std::string& id) const { return root / (id + ".vrm.part"); }
    std::filesystem::path MarkerOf(const std::string& id) const { return root / (id + ".sha"); }
    // characters/thumbs/<id>_<v>.png, <v> the text after "?v=" in thumb, or "0".
    std::filesystem::path ThumbFileOf(const TutorCharacter& c) const;
    // An id names files: only letters, digits, '-', '_' and inner dots make one.
    static bool IsSafeId(std::string_view id);

  private:
    const CharacterSource& api;
    std::filesystem::path root;
    std::map<std::string, engine::SpritePtr> thumbs;
    // Expires with the manager: a thumbnail request still on its way then touches nothing of it (the app
    // makes a new manager when the client changes, and the request has no cancellation).
    std::shared_ptr<const bool> alive = std::make_shared<const bool>(true);
};

}  // namespace tutor
