/*
 * Fetches the list of speech packs from the server and installs single packs under a root folder.
 * The disk is the only record: a partial archive lets a download resume, and a marker holding the
 * pack's hash says that extraction finished. Install works out both paths, downloads, extracts and
 * writes the marker last; IsInstalled later compares that marker with the manifest's hash.
 */
#include "speech/ModelManager.h"

#include <algorithm>
#include <cctype>

#include "engine/core/Errors.h"
#include "engine/core/Scheduler.h"
#include "engine/io/DataDir.h"
#include "engine/io/Files.h"
#include "engine/io/StringUtil.h"
#include "engine/io/Zip.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/PartFileDownload.h"
#include "engine/net/ServerPath.h"

namespace tutor {
namespace {

// The id becomes part of two file names; the manifest comes from the network, so only plain names.
const std::string& SafeId(const ModelPack& p) {
    // Dots are allowed inside an id, so "." and ".." need their own test, and a slash does not
    // pass: "stt-small_1.2" is accepted, "a/b" throws.
    const bool plain =
        !p.id.empty() && p.id != "." && p.id != ".." && std::all_of(p.id.begin(), p.id.end(), [](char c) {
            // isalnum is undefined for a negative char, hence the cast for bytes above 127.
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
        });
    if (!plain) throw engine::IoError("bad pack id");
    return p.id;
}

const std::string& SafeUrl(const ModelPack& p) {
    if (!engine::IsServerPath(p.url)) throw engine::IoError("bad pack url");
    return p.url;
}

}  // namespace

ModelManager::ModelManager(PackSource& s) : ModelManager(s, engine::DataDir::Path() / "models") {}

ModelManager::ModelManager(PackSource& s, std::filesystem::path root) : source(s), root(std::move(root)) {}

std::filesystem::path ModelManager::Part(const ModelPack& p) const {
    return root / ".downloads" / (SafeId(p) + ".zip.part");
}

std::filesystem::path ModelManager::Marker(const ModelPack& p) const {
    return root / ".packs" / (SafeId(p) + ".sha");
}

engine::Task<std::vector<ModelPack>> ModelManager::FetchManifest() {
    engine::HttpRequest request = source.Get("/models/manifest");
    request.SetTimeout(20);
    co_await request.WaitAsync();
    if (!request.Succeeded())
        throw engine::IoError("manifest unavailable (" + std::to_string(request.StatusCode()) + ")");
    co_return engine::FromJson<ModelManifest>(request.Text()).packs;
}

bool ModelManager::IsInstalled(const ModelPack& p) const {
    // Marker throws on a bad id and reading may fail; both count as not installed. So does a pack
    // whose sha256 has changed in the manifest, since the old marker no longer matches.
    try {
        auto marker = Marker(p);
        return engine::Files::Exists(marker) && engine::Trim(engine::Files::ReadText(marker)) == p.sha256;
    } catch (const std::exception&) {
        return false;
    }
}

engine::Task<void> ModelManager::Install(ModelPack p, Progress progress, engine::CancellationToken ct) {
    // Both paths come first, so a bad id throws before any folder is made.
    const auto part = Part(p);
    const auto marker = Marker(p);
    engine::Files::CreateDirectories(part.parent_path());
    engine::Files::CreateDirectories(marker.parent_path());
    engine::PartFileDownload download{
        .Request = source.Get(SafeUrl(p)),
        .Part = part,
        .Bytes = p.bytes,
        .Sha256 = p.sha256,
        .Install = [marker, sha256 = p.sha256, root = root](const std::filesystem::path& archive) {
            // The order matters: if extraction throws, the archive stays and the marker is not
            // written.
            Unzip(archive, root);
            engine::Files::Delete(archive);
            engine::Files::WriteAtomic(marker, sha256);
        }};
    // NOTE: a named task: g++ 12 destroys non-trivial temporaries of a co_await expression twice.
    auto downloading = engine::DownloadVerified(std::move(download), std::move(progress), ct);
    co_await downloading;
}

void ModelManager::Unzip(const std::filesystem::path& archive, const std::filesystem::path& destRoot) {
    engine::SafeUnzip(archive, std::filesystem::absolute(destRoot));
}

}  // namespace tutor
