// ModelManager: the speech model packs of the backend. It fetches the manifest, tells whether a pack is
// installed, and installs one: a resumable download into models/.downloads/<id>.zip.part, a SHA-256
// check, a safe extraction into models/ and the marker models/.packs/<id>.sha. It keeps no state
// between calls; callers must not install the same pack twice at once. Main thread; hashing and
// extraction run on a worker.
//
// Errors are engine::IoError with these texts, the partial file kept or deleted as noted:
//   "manifest unavailable (<status>)"                       the manifest request failed (0: no answer)
//   "download failed (<status>): <transport error>"         part kept, the next attempt resumes
//   "the server ignored the resume request; try again"      part deleted
//   "the downloaded file is damaged, try again"             part deleted
//   "unsafe path in archive"                                part kept, no marker
//   "bad pack id" / "bad pack url"                          the manifest named a path we will not use
// A cancelled download ends with OperationCanceled and keeps the part.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "engine/core/Cancellation.h"
#include "engine/core/Task.h"
#include "speech/ModelPack.h"
#include "speech/PackSource.h"

namespace tutor {

class ModelManager {
  public:
    using Progress = std::function<void(std::int64_t received, std::int64_t total)>;

    // root = the persistent data folder joined with "models". Touches no file.
    explicit ModelManager(PackSource& source);
    // Packs go under root (tests, tools).
    ModelManager(PackSource& source, std::filesystem::path root);

    // The manifest's packs: GET BaseUrl + "/models/manifest" with a 20 s time-out, no authorization.
    engine::Task<std::vector<ModelPack>> FetchManifest();
    // True when the marker holds exactly p.sha256 (white space around it ignored). Reads only the marker.
    bool IsInstalled(const ModelPack& p) const;
    // Downloads (resuming a partial file with a Range request), verifies and extracts p, then writes its
    // marker. progress(received, total) is called at most once per frame, and with (bytes, bytes) once
    // the download is complete. Does not check whether p is already installed.
    engine::Task<void> Install(ModelPack p, Progress progress, engine::CancellationToken ct);

    std::filesystem::path Part(const ModelPack& p) const;
    std::filesystem::path Marker(const ModelPack& p) const;
    const std::filesystem::path& Root() const { return root; }

    // Extracts every file entry of archive under destRoot; an entry that would land outside fails with
    // "unsafe path in archive" before it is written (earlier entries stay). Directory entries are skipped.
    static void Unzip(const std::filesystem::path& archive, const std::filesystem::path& destRoot);

  private:
    PackSource& source;
    std::filesystem::path root;
};

}  // namespace tutor
