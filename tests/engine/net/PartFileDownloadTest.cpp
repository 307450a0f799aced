// A file fetched into a part file against a scripted server: a fresh download, a complete part, resume,
// a whole answer to a ranged request, hashes in either case, the failures and what each leaves on disk,
// and a cancellation that keeps the part for the next attempt.
#include "engine/net/PartFileDownload.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

#include "engine/core/Scheduler.h"
#include "engine/io/Files.h"
#include "engine/io/Sha256.h"
#include "engine/net/ServerPath.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

namespace engine {
namespace {

using velunora::testing::ScriptedServer;
using velunora::testing::ServerProcess;
using velunora::testing::TempDir;

// Drives DownloadVerified against a real local server and checks three things afterwards: what
// Install received, what stayed in the part file and which Range header the server saw. The
// constructor serves a 5007-byte body. A test then prepares the part file, builds a download with
// Of and runs it through Run, ErrorOf or Start. Of copies the current sha256 and body length, so a
// test that wants a different hash must set it before calling Of. The results in installed and
// progress belong to the fixture and are not cleared between runs.
class PartFileDownloadTest : public ::testing::Test {
  protected:
    PartFileDownloadTest() {
        body = std::string(5000, 'v') + "the end";
        server.ServeFile("/files/model.bin", dir.Write("served/model.bin", body));
        sha256 = Sha256::Hex(body);
    }

    // The download of the served file, recording what Install got and each progress report.
    PartFileDownload Of(std::string url) {
        HttpRequest request("GET", std::move(url));
        request.SetHeader("Authorization", "Bearer token");
        return {.Request = std::move(request),
                .Part = part,
                .Bytes = static_cast<std::int64_t>(body.size()),
                .Sha256 = sha256,
                .Install = [this](const std::filesystem::path& p) {
                    installed = TempDir::Read(p);
                    Files::Delete(p);
                }};
    }
    // Hands back the unfinished task so that a test can cancel midway; the callback writes into
    // the fixture, which must outlive the task.
    Task<void> Start(PartFileDownload download, CancellationToken ct = {}) {
        return DownloadVerified(
            std::move(download),
            [this](std::int64_t received, std::int64_t total) { progress.emplace_back(received, total); },
            ct);
    }
    void Run(PartFileDownload download) { RunSync(Start(std::move(download))); }
    // Turns success into a text as well, so a download that wrongly succeeds shows up as a
    // readable mismatch.
    std::string ErrorOf(PartFileDownload download) {
        try {
            Run(std::move(download));
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    }
    std::string Url() const { return server.Url("/files/model.bin"); }
    // Looks only at the last request for the model path and dereferences it unchecked, so call it
    // after a run that did reach that path. Empty means the whole file was asked for.
    std::optional<std::string> RangeAsked() const {
        return server.LastRequest("/files/model.bin")->Header("Range");
    }
    std::pair<std::int64_t, std::int64_t> Complete() const {
        return {static_cast<std::int64_t>(body.size()), static_cast<std::int64_t>(body.size())};
    }

    // Declared before server and part: part is built from its path, and members are destroyed in
    // reverse, so the server goes before the directory it serves from.
    TempDir dir;
    ScriptedServer server;
    std::string body;
    std::string sha256;
    std::filesystem::path part = dir.Path() / "model.bin.part";
    std::optional<std::string> installed;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
};

TEST_F(PartFileDownloadTest, FetchesTheFileWithTheRequestAsGivenAndInstallsIt) {
    Run(Of(Url()));
    EXPECT_EQ(installed, body);
    EXPECT_EQ(server.LastRequest("/files/model.bin")->Header("Authorization"), "Bearer token");
    EXPECT_FALSE(RangeAsked().has_value());
    // Fatal on purpose, because back() on an empty vector is undefined.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), Complete());
}

TEST_F(PartFileDownloadTest, ACompletePartIsVerifiedWithoutARequest) {
    dir.Write("model.bin.part", body);
    Run(Of(Url()));
    EXPECT_TRUE(server.Requests().empty());
    // Exactly one report, 5007 of 5007: even with nothing to transfer, the caller still sees the
    // download reach its end.
    EXPECT_EQ(progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{Complete()}));
    EXPECT_EQ(installed, body);
}

// With 10 of 5007 bytes on disk the request asks for the rest from offset 10. A part of 5017 bytes
// cannot be a beginning of the file, so it is dropped and no range is sent.
TEST_F(PartFileDownloadTest, APartResumesFromItsLengthAndALongerOneStartsAgain) {
    dir.Write("model.bin.part", body.substr(0, 10));
    Run(Of(Url()));
    EXPECT_EQ(RangeAsked(), "bytes=10-");
    EXPECT_EQ(installed, body);

    dir.Write("model.bin.part", body + "stale tail");
    // Without this the second check could pass on the content left by the first run.
    installed.reset();
    Run(Of(Url()));
    EXPECT_FALSE(RangeAsked().has_value());
    EXPECT_EQ(installed, body);
}

TEST_F(PartFileDownloadTest, AWholeAnswerToARangedRequestDeletesThePartAndTheNextAttemptStartsAfresh) {
    // Registers the same file again with a last argument of false, which makes the server send the
    // whole body even when a range is asked for.
    server.ServeFile("/files/model.bin", dir.Path() / "served/model.bin", false);
    dir.Write("model.bin.part", body.substr(0, 10));
    EXPECT_EQ(ErrorOf(Of(Url())), "the server ignored the resume request; try again");
    EXPECT_FALSE(Files::Exists(part));
    EXPECT_FALSE(installed.has_value());
    // The failed attempt removed the part, so this one sends no range and the same server's whole
    // answer is now the right one.
    Run(Of(Url()));
    EXPECT_FALSE(RangeAsked().has_value());
    EXPECT_EQ(installed, body);
}

TEST_F(PartFileDownloadTest, AnUpperCaseHashVerifies) {
    // Must run before Of copies the hash. The cast to unsigned char is needed because toupper is
    // undefined for negative values.
    for (char& c : sha256)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Run(Of(Url()));
    EXPECT_EQ(installed, body);
}

TEST_F(PartFileDownloadTest, FailuresSayWhatHappenedAndKeepOnlyAPartThatMayResume) {
    // Nothing listens on a port just found free, so the connection fails before any HTTP status
    // exists and the error reports 0.
    const std::string nowhere =
        "http://127.0.0.1:" + std::to_string(ServerProcess::FreePort()) + "/model.bin";
    struct Case {
        const char* name;
        // A function rather than a ready download, so its side effects happen in its own turn,
        // after the loop has written the 10-byte part.
        std::function<PartFileDownload()> download;
        std::string error;  // what() starts with this
        bool partKept;
    };
    const Case cases[] = {
        {"error status",
         [&] {
             server.Script("GET", "/files/busy", {.Status = 503, .Body = "busy"});
             return Of(server.Url("/files/busy"));
         },
         "download failed (503): ", true},
        {"no answer", [&] { return Of(nowhere); }, "download failed (0): ", true},
        {"damaged",
         [&] {
             // Well formed but wrong: the transfer completes and only the hash check fails. Such a
             // part could never verify, so it must not stay for a resume.
             sha256 = std::string(64, 'a');
             return Of(Url());
         },
         "the downloaded file is damaged, try again", false},
        {"no size and no part",
         [&] {
             // Removes the part the loop has just written; with a size of 0 as well, the attempt
             // must end as damaged and not install an empty file.
             std::filesystem::remove(part);
             PartFileDownload d = Of(Url());
             d.Bytes = 0;
             return d;
         },
         "the downloaded file is damaged, try again", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The damaged case overwrites the fixture's hash; restoring it below keeps the next case
        // from failing for that reason instead of its own.
        const std::string savedSha = sha256;
        dir.Write("model.bin.part", body.substr(0, 10));
        installed.reset();
        const std::string error = ErrorOf(c.download());
        // Compares only the beginning, since the transport's own words follow the status; the full
        // text is printed on a mismatch.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
        EXPECT_EQ(Files::Exists(part), c.partKept);
        EXPECT_FALSE(installed.has_value());
        sha256 = savedSha;
    }
}

TEST_F(PartFileDownloadTest, TheTransferFailureCarriesItsStatusAndTheTransportsWords) {
    const std::string nowhere =
        "http://127.0.0.1:" + std::to_string(ServerProcess::FreePort()) + "/model.bin";
    try {
        Run(Of(nowhere));
        FAIL() << "no error";
    } catch (const DownloadFailed& e) {
        EXPECT_EQ(e.Status(), 0);
        EXPECT_FALSE(e.TransportError().empty());
        EXPECT_EQ(std::string(e.what()), "download failed (0): " + e.TransportError());
    }
}

TEST_F(PartFileDownloadTest, ACancellationAbortsAndKeepsThePartForTheNextAttempt) {
    // Sends 100 bytes, waits 300 ms and then sends the other 4907. The cancellation has to land in
    // that pause, or the part would hold more than the 100 bytes checked below.
    server.Script(
        "GET", "/files/slow",
        {.Chunks = {body.substr(0, 100), body.substr(100)}, .Pause = std::chrono::milliseconds(300)});
    CancellationSource cancel;
    Task<void> task = Start(Of(server.Url("/files/slow")), cancel.Token());
    // Pumps the main scheduler until the first chunk has been reported; the empty check guards
    // back().
    Scheduler::Main().RunUntil([&] { return !progress.empty() && progress.back().first >= 100; });
    cancel.Cancel();
    EXPECT_THROW(RunSync(task), OperationCanceled);
    EXPECT_EQ(TempDir::Read(part), body.substr(0, 100));
    EXPECT_FALSE(installed.has_value());

    // A different URL with the same part file: the offset comes from the 100 bytes on disk, not
    // from the earlier request.
    Run(Of(Url()));
    EXPECT_EQ(RangeAsked(), "bytes=100-");
    EXPECT_EQ(installed, body);
}

// An accepted path has one leading slash and something after it; an @ further inside is fine.
TEST(ServerPath, OnlyAPathOnTheSameServer) {
    for (const char* path : {"/characters/nova.vrm", "/models/a@b.zip", "/x"})
        EXPECT_TRUE(IsServerPath(path)) << path;
    // Joined to a host name, a leading @ would turn that host into user info, and two slashes
    // begin a new host. The backslash is refused because some URL parsers read it as a slash.
    for (const char* path : {"", "/", "//elsewhere.example/x", "@elsewhere.example/x", "x/y", "/a\\b",
                             "https://elsewhere.example/x"})
        EXPECT_FALSE(IsServerPath(path)) << path;
}

}  // namespace
}  // namespace engine
