/*
 * Turns catalogue entries into files on the device and back. A download fills a part file, moves
 * it over the model and writes the marker last; IsInstalled compares that marker with the entry,
 * so an entry whose hash has changed counts as not installed. Thumbnails go their own way: the
 * memory map first, then disk, then the server, and for the built-in id the shipped picture. Both
 * coroutines take their entry by value, because the caller's copy may be gone by the time they
 * resume.
 */
#include "avatars/CharacterManager.h"

#include <algorithm>
#include <cctype>

#include "engine/core/Errors.h"
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/io/DataDir.h"
#include "engine/io/Files.h"
#include "engine/io/Image.h"
#include "engine/io/Resources.h"
#include "engine/io/StringUtil.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/PartFileDownload.h"
#include "engine/net/ServerPath.h"

namespace tutor {

namespace {

// The version text goes into a file name: anything that could leave the folder becomes "_".
std::string SafeVersion(std::string_view v) {
    std::string out;
    for (char c : v)
        out += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
    return out.empty() ? "0" : out;
}

void RequireSafeId(const std::string& id) {
    if (!CharacterManager::IsSafeId(id)) throw engine::IoError("character id is not a file name: " + id);
}

}  // namespace

CharacterManager::CharacterManager(const CharacterSource& client)
    : CharacterManager(client, engine::DataDir::Path() / "characters") {}

// Only a reference to the source is kept, so it has to outlive the manager.
CharacterManager::CharacterManager(const CharacterSource& client, std::filesystem::path folder)
    : api(client), root(std::move(folder)) {}

bool CharacterManager::IsSafeId(std::string_view id) {
    // "a.b" passes, while ".a", "a.", "a..b" and "a/b" fail. With no separator and no "..", root /
    // (id + suffix) stays directly inside root.
    if (id.empty() || id.size() > 128 || id.front() == '.' || id.back() == '.') return false;
    return std::all_of(id.begin(), id.end(),
                       [](char c) {
                           return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
                                  c == '.';
                       }) &&
           id.find("..") == std::string_view::npos;
}

std::filesystem::path CharacterManager::ThumbFileOf(const TutorCharacter& c) const {
    // For id "a" and thumb "/t/a.png?v=3" the file is thumbs/a_3.png. A new version text gives a
    // new file name, so a picture saved for an older version is not shown for the new one.
    const std::size_t at = c.thumb.find("?v=");
    const std::string v =
        at == std::string::npos ? "0" : SafeVersion(std::string_view(c.thumb).substr(at + 3));
    return root / "thumbs" / (c.id + "_" + v + ".png");
}

bool CharacterManager::IsInstalled(const TutorCharacter& c) const {
    if (c.id == BundledId) return true;
    if (!IsSafeId(c.id)) return false;
    // The model alone is not enough: Download writes the marker after the move, so a missing or
    // older marker means the last install did not finish.
    if (!engine::Files::Exists(FileOf(c.id)) || !engine::Files::Exists(MarkerOf(c.id))) return false;
    try {
        return engine::Trim(engine::Files::ReadText(MarkerOf(c.id))) == c.sha256;
    } catch (const engine::IoError&) {
        // A marker that vanishes or cannot be read after the check above counts as not installed
        // instead of throwing at the caller.
        return false;
    }
}

std::optional<std::vector<std::uint8_t>> CharacterManager::Read(const std::string& id) const {
    // A downloaded file wins over the shipped model, even for the built-in id. The marker is not
    // consulted here.
    if (IsSafeId(id) && engine::Files::Exists(FileOf(id))) return engine::Files::ReadBytes(FileOf(id));
    if (id == BundledId) return engine::Resources::TryLoadBytes(BundledModel);
    return std::nullopt;
}

engine::Task<void> CharacterManager::Download(TutorCharacter c, std::function<void(float)> progress,
                                              engine::CancellationToken ct) {
    RequireSafeId(c.id);
    // The request below is authorized, so a url that is not a path on the server is refused before
    // one is made.
    if (!engine::IsServerPath(c.url)) throw engine::IoError("bad character url");
    engine::Files::CreateDirectories(root);
    engine::DownloadProgress share;
    // Without a callback, share stays empty. With one, 512 of 2048 bytes reports 0.25, and the
    // clamp holds the value at 1 if more arrives than the catalogue announced.
    if (progress)
        share = [progress = std::move(progress)](std::int64_t received, std::int64_t total) {
            // Nothing to fetch (a catalogue without the size) still ends at 1.
            progress(total > 0
                         ? std::clamp(static_cast<float>(received) / static_cast<float>(total), 0.0f, 1.0f)
                         : 1.0f);
        };
    // Install captures copies of the paths and the hash, not the manager, because it runs on a
    // worker.
    engine::PartFileDownload download{
        .Request = api.Get(c.url, true),
        .Part = PartOf(c.id),
        .Bytes = c.bytes,
        .Sha256 = c.sha256,
        .Install = [file = FileOf(c.id), marker = MarkerOf(c.id), sha256 = c.sha256](const auto& part) {
            // The order is the rule here: old model away, new one in, marker last. If it stops
            // halfway, either the model is missing or the marker still lacks the new hash.
            engine::Files::Delete(file);
            engine::Files::Move(part, file);
            engine::Files::WriteAtomic(marker, sha256);
        }};
    // NOTE: a named task: g++ 12 destroys non-trivial temporaries of a co_await expression twice.
    auto downloading = engine::DownloadVerified(std::move(download), std::move(share), ct);
    // Only DownloadFailed is reworded; other exceptions, such as a cancellation, pass through
    // unchanged.
    try {
        co_await downloading;
    } catch (const engine::DownloadFailed& e) {
        // The sheet words every failure itself; the transport's detail stays out of this text.
        throw engine::IoError("download failed (" + std::to_string(e.Status()) + ")");
    }
}

engine::Task<engine::SpritePtr> CharacterManager::GetThumb(TutorCharacter c) {
    // The key holds the whole thumb text, so a changed version misses the cache and is looked up
    // again.
    const std::string key = c.id + "|" + c.thumb;
    if (auto it = thumbs.find(key); it != thumbs.end()) co_return it->second;

    engine::TexturePtr texture;
    try {
        if (!c.thumb.empty()) {
            RequireSafeId(c.id);
            const std::filesystem::path file = ThumbFileOf(c);
            if (!engine::Files::Exists(file)) {
                engine::HttpRequest request = api.Get(c.thumb, false);
                request.Send();
                // Taken before the wait and kept in the coroutine's own frame, so it can be tested
                // after the manager is gone. When it has expired, the coroutine must return
                // without touching a member, thumbs included.
                const std::weak_ptr<const bool> managerAlive = alive;
                co_await request.WaitAsync();
                if (managerAlive.expired()) co_return nullptr;
                // An unsuccessful reply writes nothing, so no error page ends up on disk as a
                // picture.
                if (request.Succeeded()) {
                    engine::Files::CreateDirectories(file.parent_path());
                    engine::Files::WriteAtomic(file, request.Text());
                }
            }
            if (engine::Files::Exists(file)) texture = engine::DecodeImage(engine::Files::ReadBytes(file));
        }
    } catch (const std::exception& e) {
        engine::Log::Warning("thumb " + c.id + ": " + e.what());
    }
    if (!texture && c.id == BundledId) texture = engine::Resources::TryLoadTexture(BundledThumb);
    if (!texture) co_return nullptr;
    texture->wrapMode = engine::WrapMode::Clamp;
    engine::SpritePtr sprite = engine::Sprite::Whole(texture, 100);
    // Two overlapping calls for one key can both get here, since the lookup comes before the wait;
    // the later sprite then replaces the earlier one in the map.
    thumbs[key] = sprite;
    co_return sprite;
}

}  // namespace tutor
