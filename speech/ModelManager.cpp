#include "speech/ModelManager.h"

#include <algorithm>
#include <cctype>

#include "engine/core/Errors.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Worker.h"
#include "engine/io/DataDir.h"
#include "engine/io/Files.h"
#include "engine/io/Sha256.h"
#include "engine/io/StringUtil.h"
#include "engine/io/Zip.h"
#include "engine/net/FileReceiveHandler.h"
#include "engine/net/HttpRequest.h"

namespace tutor {
namespace {

// The id becomes part of two file names; the manifest comes from the network, so only plain names.
const std::string& SafeId(const ModelPack& p) {
    const bool plain =
        !p.id.empty() && p.id != "." && p.id != ".." && std::all_of(p.id.begin(), p.id.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
        });
    if (!plain) throw engine::IoError("bad pack id");
    return p.id;
}

// BaseUrl + url must stay on the backend: "//host/x" or "@host/x" would point elsewhere.
const std::string& SafeUrl(const ModelPack& p) {
    if (p.url.size() < 2 || p.url[0] != '/' || p.url[1] == '/' || p.url.find('\\') != std::string::npos)
        throw engine::IoError("bad pack url");
    return p.url;
}

bool SameHex(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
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
    engine::HttpRequest request("GET", source.BaseUrl() + "/models/manifest");
    request.SetTimeout(20);
    co_await request.WaitAsync();
    if (!request.Succeeded())
        throw engine::IoError("manifest unavailable (" + std::to_string(request.StatusCode()) + ")");
    co_return engine::FromJson<ModelManifest>(request.Text()).packs;
}

bool ModelManager::IsInstalled(const ModelPack& p) const {
    try {
        auto marker = Marker(p);
        return engine::Files::Exists(marker) && engine::Trim(engine::Files::ReadText(marker)) == p.sha256;
    } catch (const std::exception&) {
        return false;
    }
}

engine::Task<void> ModelManager::Install(ModelPack p, Progress progress, engine::CancellationToken ct) {
    const auto part = Part(p);
    const auto marker = Marker(p);
    engine::Files::CreateDirectories(part.parent_path());
    engine::Files::CreateDirectories(marker.parent_path());

    std::int64_t have =
        engine::Files::Exists(part) ? static_cast<std::int64_t>(engine::Files::Size(part)) : 0;
    if (have > p.bytes) {  // a stale part of another version of the pack
        engine::Files::Delete(part);
        have = 0;
    }
    if (have < p.bytes) {
        engine::HttpRequest request("GET", source.BaseUrl() + SafeUrl(p));
        using Mode = engine::FileReceiveHandler::Mode;
        request.SetReceiveHandler(
            std::make_shared<engine::FileReceiveHandler>(part, have > 0 ? Mode::Append : Mode::Create));
        if (have > 0) request.SetHeader("Range", "bytes=" + std::to_string(have) + "-");
        request.Send();
        while (!request.IsDone()) {
            if (ct.IsCancellationRequested()) {
                request.Abort();
                throw engine::OperationCanceled();
            }
            if (progress) progress(have + request.BytesReceived(), p.bytes);
            co_await engine::NextFrame();
        }
        const bool resumed = have >= 1 && request.StatusCode() == 206;
        if (!request.Succeeded())
            throw engine::IoError("download failed (" + std::to_string(request.StatusCode()) +
                                  "): " + request.ErrorText());
        if (have > 0 && !resumed) {
            engine::Files::Delete(part);
            throw engine::IoError("the server ignored the resume request; try again");
        }
    }
    if (progress) progress(p.bytes, p.bytes);

    auto verifyAndExtract = [part, marker, sha256 = p.sha256, root = root] {
        if (!SameHex(engine::Sha256::HexOfFile(part), sha256)) {
            engine::Files::Delete(part);
            throw engine::IoError("the downloaded file is damaged, try again");
        }
        Unzip(part, root);
        engine::Files::Delete(part);
        engine::Files::WriteAtomic(marker, sha256);
    };
    // NOTE: a named task: g++ 12 destroys non-trivial temporaries of a co_await expression twice.
    auto working = engine::RunOnWorker(std::move(verifyAndExtract), ct);
    co_await working;
}

void ModelManager::Unzip(const std::filesystem::path& archive, const std::filesystem::path& destRoot) {
    engine::SafeUnzip(archive, std::filesystem::absolute(destRoot));
}

}  // namespace tutor
