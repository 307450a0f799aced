#include "avatars/CharacterManager.h"

#include <algorithm>
#include <cctype>

#include "engine/core/Errors.h"
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Worker.h"
#include "engine/io/DataDir.h"
#include "engine/io/Files.h"
#include "engine/io/Image.h"
#include "engine/io/Resources.h"
#include "engine/io/Sha256.h"
#include "engine/net/FileReceiveHandler.h"
#include "engine/net/HttpRequest.h"

namespace tutor {

namespace {

bool SameHexIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Trimmed(std::string text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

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

CharacterManager::CharacterManager(ApiClient& client)
    : CharacterManager(client, engine::DataDir::Path() / "characters") {}

CharacterManager::CharacterManager(ApiClient& client, std::filesystem::path folder)
    : api(client), root(std::move(folder)) {}

bool CharacterManager::IsSafeId(std::string_view id) {
    if (id.empty() || id.size() > 128 || id.front() == '.' || id.back() == '.') return false;
    return std::all_of(id.begin(), id.end(),
                       [](char c) {
                           return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
                                  c == '.';
                       }) &&
           id.find("..") == std::string_view::npos;
}

std::filesystem::path CharacterManager::ThumbFileOf(const TutorCharacter& c) const {
    const std::size_t at = c.thumb.find("?v=");
    const std::string v =
        at == std::string::npos ? "0" : SafeVersion(std::string_view(c.thumb).substr(at + 3));
    return root / "thumbs" / (c.id + "_" + v + ".png");
}

bool CharacterManager::IsInstalled(const TutorCharacter& c) const {
    if (c.id == BundledId) return true;
    if (!IsSafeId(c.id)) return false;
    if (!engine::Files::Exists(FileOf(c.id)) || !engine::Files::Exists(MarkerOf(c.id))) return false;
    try {
        return Trimmed(engine::Files::ReadText(MarkerOf(c.id))) == c.sha256;
    } catch (const engine::IoError&) {
        return false;
    }
}

std::optional<std::vector<std::uint8_t>> CharacterManager::Read(const std::string& id) const {
    if (IsSafeId(id) && engine::Files::Exists(FileOf(id))) return engine::Files::ReadBytes(FileOf(id));
    if (id == BundledId) return engine::Resources::TryLoadBytes(BundledModel);
    return std::nullopt;
}

engine::Task<void> CharacterManager::Download(TutorCharacter c, std::function<void(float)> progress,
                                              engine::CancellationToken ct) {
    RequireSafeId(c.id);
    engine::Files::CreateDirectories(root);
    const std::filesystem::path part = PartOf(c.id);
    std::int64_t have =
        engine::Files::Exists(part) ? static_cast<std::int64_t>(engine::Files::Size(part)) : 0;
    if (have > c.bytes) {
        engine::Files::Delete(part);
        have = 0;
    }
    if (have < c.bytes) {
        engine::HttpRequest request("GET", api.BaseUrl + c.url);
        using Mode = engine::FileReceiveHandler::Mode;
        request.SetReceiveHandler(
            std::make_shared<engine::FileReceiveHandler>(part, have > 0 ? Mode::Append : Mode::Create));
        api.Authorize(request);
        if (have > 0) request.SetHeader("Range", "bytes=" + std::to_string(have) + "-");
        request.Send();
        while (!request.IsDone()) {
            if (ct.IsCancellationRequested()) {
                request.Abort();
                throw engine::OperationCanceled();
            }
            if (progress && c.bytes > 0)
                progress(std::clamp(
                    static_cast<float>(have + request.BytesReceived()) / static_cast<float>(c.bytes), 0.0f,
                    1.0f));
            co_await engine::NextFrame();
        }
        if (!request.Succeeded())
            throw engine::IoError("download failed (" + std::to_string(request.StatusCode()) + ")");
        if (have > 0 && request.StatusCode() != 206) {
            engine::Files::Delete(part);
            throw engine::IoError("the server ignored the resume request; try again");
        }
    }
    if (progress) progress(1.0f);

    auto verifyAndMove = [part, file = FileOf(c.id), marker = MarkerOf(c.id), sha256 = c.sha256] {
        if (!engine::Files::Exists(part) || !SameHexIgnoringCase(engine::Sha256::HexOfFile(part), sha256)) {
            engine::Files::Delete(part);
            throw engine::IoError("the downloaded file is damaged, try again");
        }
        engine::Files::Delete(file);
        engine::Files::Move(part, file);
        engine::Files::WriteAtomic(marker, sha256);
    };
    // NOTE: a named task: g++ 12 destroys non-trivial temporaries of a co_await expression twice.
    auto working = engine::RunOnWorker(std::move(verifyAndMove), ct);
    co_await working;
}

engine::Task<engine::SpritePtr> CharacterManager::GetThumb(TutorCharacter c) {
    const std::string key = c.id + "|" + c.thumb;
    if (auto it = thumbs.find(key); it != thumbs.end()) co_return it->second;

    engine::TexturePtr texture;
    try {
        if (!c.thumb.empty()) {
            RequireSafeId(c.id);
            const std::filesystem::path file = ThumbFileOf(c);
            if (!engine::Files::Exists(file)) {
                engine::HttpRequest request("GET", api.BaseUrl + c.thumb);
                request.Send();
                const std::weak_ptr<const bool> managerAlive = alive;
                while (!request.IsDone())
                    co_await engine::NextFrame();
                if (managerAlive.expired()) co_return nullptr;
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
    thumbs[key] = sprite;
    co_return sprite;
}

}  // namespace tutor
