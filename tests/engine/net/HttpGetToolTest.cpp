// velunora-tool http-get, run as a program against a scripted server.
#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using velunora::testing::ChildProcess;
using velunora::testing::ScriptedServer;
using velunora::testing::TempDir;

struct Outcome {
    int status;
    std::string output;
};

// Runs the tool to its end and returns its exit status with its output. A tool that is still
// running after 30 seconds is recorded as a failure and gets status -1, which matches none of the
// statuses the tests expect.
Outcome Tool(const std::vector<std::string>& args) {
    ChildProcess tool(VELUNORA_BINARY_DIR "/bin/velunora-tool", args);
    auto status = tool.WaitForExit(30s);
    if (!status) ADD_FAILURE() << "velunora-tool did not finish";
    return {status.value_or(-1), tool.Output()};
}

TEST(HttpGetTool, PrintsStatusAndBody) {
    ScriptedServer server;
    server.Script("GET", "/models/manifest", {.Body = R"({"packs":[]})"});
    server.Script("GET", "/missing", {.Status = 404, .Body = R"({"error":"not found"})"});
    auto ok = Tool({"http-get", server.Url("/models/manifest")});
    EXPECT_EQ(ok.status, 0) << ok.output;
    // The whole output is compared, so this also fixes that no newline follows the body.
    EXPECT_EQ(ok.output, "HTTP 200\n{\"packs\":[]}");
    auto missing = Tool({"http-get", server.Url("/missing")});
    // An HTTP error makes the tool exit with 1, but its status line and body are still printed.
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("HTTP 404\n{\"error\":\"not found\"}"), std::string::npos)
        << missing.output;
}

TEST(HttpGetTool, WritesAndResumesAFile) {
    TempDir dir;
    auto source = dir.Write("served.bin", "0123456789abcdef");
    ScriptedServer server;
    server.ServeFile("/pack.zip", source);
    auto out = (dir / "out.part").string();

    auto first = Tool({"http-get", server.Url("/pack.zip"), "--out", out});
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(TempDir::Read(out), "0123456789abcdef");

    // The part holds the 7 bytes at offsets 0 to 6, so the resume asks for offset 7 onwards.
    // Appending the remaining 9 bytes gives the full 16; starting over or overlapping would give
    // another content.
    dir.Write("out.part", "0123456");
    auto resumed = Tool({"http-get", server.Url("/pack.zip"), "--range", "7", "--out", out});
    EXPECT_EQ(resumed.status, 0) << resumed.output;
    EXPECT_NE(resumed.output.find("HTTP 206"), std::string::npos) << resumed.output;
    EXPECT_EQ(server.LastRequest("/pack.zip")->Header("Range"), "bytes=7-");
    EXPECT_EQ(TempDir::Read(out), "0123456789abcdef");
}

TEST(HttpGetTool, AResumeThatIsNotTheRangeAskedForLeavesTheFileAlone) {
    TempDir dir;
    auto source = dir.Write("served.bin", "0123456789abcdefghi");
    ScriptedServer server;
    // With false the server ignores the Range header and sends the whole file.
    server.ServeFile("/ignores-range.zip", source, false);
    // The status is the right one for a resume, but the range starts at 0 and not at 11. Appending
    // this body would repeat the first 11 bytes, so the tool must compare Content-Range and not
    // just look for 206.
    server.Script(
        "GET", "/wrong-range.zip",
        {.Status = 206, .Headers = {{"Content-Range", "bytes 0-18/19"}}, .Body = "0123456789abcdefghi"});
    auto out = (dir / "out.part").string();
    for (const char* path : {"/ignores-range.zip", "/wrong-range.zip"}) {
        // Written anew for each path, so that damage done in one round cannot carry over into the
        // next.
        dir.Write("out.part", "0123456789a");
        auto resumed = Tool({"http-get", server.Url(path), "--range", "11", "--out", out});
        EXPECT_EQ(resumed.status, 1) << path << ": " << resumed.output;
        EXPECT_NE(resumed.output.find("unchanged"), std::string::npos) << resumed.output;
        EXPECT_EQ(TempDir::Read(out), "0123456789a") << path;
    }
}

TEST(HttpGetTool, ReportsFailuresAndBadUsage) {
    // Relies on nothing listening on port 1 of the local machine, so the connection is refused at
    // once.
    auto refused = Tool({"http-get", "http://127.0.0.1:1/x"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("no answer"), std::string::npos) << refused.output;
    // Bad usage exits with 2, apart from the 1 of a failed request. The cases are a missing URL, a
    // range that is not a number, an unknown option and an option without its value.
    for (const auto& args : std::vector<std::vector<std::string>>{{"http-get"},
                                                                  {"http-get", "http://a", "--range", "x"},
                                                                  {"http-get", "http://a", "--bogus"},
                                                                  {"http-get", "--out"}}) {
        EXPECT_EQ(Tool(args).status, 2) << args.size();
    }
}

}  // namespace
