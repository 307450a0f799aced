/*
 * Fetches whatever a part file still lacks, then checks the whole file's hash and installs it on a
 * worker. DownloadVerified() lets the part's length decide how much to request and the hash alone
 * decide whether the result is accepted. While the transfer runs, the coroutine looks at it once
 * per scheduler turn, which is where cancellation and progress are handled. Failures leave by
 * exception, and whether the part was deleted first decides if the next attempt resumes or starts
 * over.
 */
#include "engine/net/PartFileDownload.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>
#include <utility>

#include "engine/core/Scheduler.h"
#include "engine/core/Worker.h"
#include "engine/io/Files.h"
#include "engine/io/Sha256.h"
#include "engine/net/FileReceiveHandler.h"

namespace engine {
namespace {

// The size test must come first: std::equal reads as many characters of b as a has.
bool SameHexIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// The base class is built first, so the message copies the parameter before the member moves from
// it.
DownloadFailed::DownloadFailed(int status, std::string transportError)
    : IoError("download failed (" + std::to_string(status) + "): " + transportError),
      status(status),
      transportError(std::move(transportError)) {}

Task<void> DownloadVerified(PartFileDownload download, DownloadProgress progress, CancellationToken ct) {
    const std::filesystem::path part = download.Part;
    std::int64_t have = Files::Exists(part) ? static_cast<std::int64_t>(Files::Size(part)) : 0;
    if (have > download.Bytes) {  // a stale part of another version of the file
        Files::Delete(part);
        have = 0;
    }
    // With 400 of 1000 bytes present this asks for "bytes=400-"; with all 1000 present it goes
    // straight to the hash.
    if (have < download.Bytes) {
        HttpRequest request = std::move(download.Request);
        using Mode = FileReceiveHandler::Mode;
        request.SetReceiveHandler(
            std::make_shared<FileReceiveHandler>(part, have > 0 ? Mode::Append : Mode::Create));
        if (have > 0) request.SetHeader("Range", "bytes=" + std::to_string(have) + "-");
        request.Send();
        while (!request.IsDone()) {
            if (ct.IsCancellationRequested()) {
                request.Abort();
                throw OperationCanceled();
            }
            // BytesReceived() counts this request only, so the resumed bytes are added.
            if (progress) progress(have + request.BytesReceived(), download.Bytes);
            co_await NextFrame();
        }
        if (!request.Succeeded()) throw DownloadFailed(request.StatusCode(), request.ErrorText());
        // A server that ignores Range sends the whole file with 200; it went after the part, so the part
        // is worthless and the next attempt starts from nothing.
        if (have > 0 && request.StatusCode() != 206) {
            Files::Delete(part);
            throw IoError("the server ignored the resume request; try again");
        }
    }
    if (progress) progress(download.Bytes, download.Bytes);

    auto verifyAndInstall = [part, sha256 = std::move(download.Sha256),
                             install = std::move(download.Install)] {
        // Existence is tested first, so a missing part is never hashed.
        if (!Files::Exists(part) || !SameHexIgnoringCase(Sha256::HexOfFile(part), sha256)) {
            Files::Delete(part);
            throw IoError("the downloaded file is damaged, try again");
        }
        install(part);
    };
    // NOTE: a named task: g++ 12 destroys non-trivial temporaries of a co_await expression twice.
    auto working = RunOnWorker(std::move(verifyAndInstall), ct);
    co_await working;
}

}  // namespace engine
