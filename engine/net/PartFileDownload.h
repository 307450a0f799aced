// PartFileDownload: one file fetched over HTTP into a partial file that survives failures, cancellations
// and restarts, then checked against its SHA-256 and handed over on a worker.
//
//   have = the part's length (a part longer than the file is stale and starts again from nothing);
//   when have < Bytes: Request sent with the body appended to the part and "Range: bytes=have-" when
//   have > 0; a ranged request must be answered 206, anything else deletes the part;
//   then on a worker: SHA-256 of the part (hex, case ignored) against Sha256, and Install(part).
//
// Errors: DownloadFailed when the transfer fails (part kept); IoError "the server ignored the resume
// request; try again" (part deleted); IoError "the downloaded file is damaged, try again" when the part
// is missing or its hash differs (part deleted, Install not called). A cancellation aborts the transfer
// and keeps the part; it also ends the task before the worker starts, never while Install runs.
//
// Main thread; at most one download per part file at a time (both would append to it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/core/Cancellation.h"
#include "engine/core/Errors.h"
#include "engine/core/Task.h"
#include "engine/net/HttpRequest.h"

namespace engine {

// The transfer itself failed: no answer (status 0) or an error status. what() is "download failed
// (STATUS): TRANSPORT ERROR".
class DownloadFailed : public IoError {
  public:
    DownloadFailed(int status, std::string transportError);
    int Status() const { return status; }
    // The transport's description; empty when the server answered with an error status.
    const std::string& TransportError() const { return transportError; }

  private:
    int status;
    std::string transportError;
};

struct PartFileDownload {
    // The GET of the file as its server wants it (URL, authorization, trusted authorities), not sent; it
    // is left unsent when the part is already complete.
    HttpRequest Request;
    std::filesystem::path Part;  // its folder must exist
    std::int64_t Bytes = 0;      // the file's exact size
    std::string Sha256;          // hex, either case
    // Runs on the worker once the hash matched; takes the part where it belongs (a move, an unpacking).
    std::function<void(const std::filesystem::path& part)> Install;
};

// received counts the part's bytes so far; total is Bytes. Called at most once per frame while bytes
// arrive, and with (Bytes, Bytes) once the part is complete, also when nothing had to be fetched.
using DownloadProgress = std::function<void(std::int64_t received, std::int64_t total)>;

Task<void> DownloadVerified(PartFileDownload download, DownloadProgress progress, CancellationToken ct);

}  // namespace engine
