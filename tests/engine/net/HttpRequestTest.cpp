// HttpRequest against a scripted server on 127.0.0.1: whole bodies, streamed pieces of at most 4 KB,
// downloads to a file with resume, abort, time-out, connection failures, and the request exactly as sent.
#include "engine/net/HttpRequest.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "engine/core/Errors.h"
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Time.h"
#include "engine/net/FileReceiveHandler.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

namespace engine {
namespace {

using namespace std::chrono_literals;
using velunora::testing::ScriptedServer;
using velunora::testing::TempDir;

// Pumps frames until the request is done (bounded, so a hang fails instead of blocking the suite).
void RunUntilDone(HttpRequest& request, double limitSeconds = 20) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    // The deadline is part of the condition, so the loop ends even when the request never does.
    // The ASSERT after it returns from this helper alone, and the calling test goes on to its own
    // checks.
    Scheduler::Main().RunUntil([&] { return request.IsDone() || std::chrono::steady_clock::now() > until; });
    ASSERT_TRUE(request.IsDone()) << "request did not finish";
}

// Pumps frames for a while of real time.
void RunFor(std::chrono::milliseconds time) {
    // Tests use this after an abort or a destruction, to give late callbacks the chance to run and
    // be noticed.
    auto until = std::chrono::steady_clock::now() + time;
    Scheduler::Main().RunUntil([&] { return std::chrono::steady_clock::now() > until; });
}

// Makes text in which a lost, repeated or misplaced piece shows up. The letters step by 7 and
// shift by one more every 251 bytes: index 0 gives 'a', index 1 gives 'h', index 251 gives 'q'
// where it would be 'p' without the shift. Dropping 4096 bytes moves every later letter by 10 or
// 11 places, so the comparison cannot match by chance.
std::string Pattern(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return data;
}

TEST(HttpRequest, CollectsTheWholeBody) {
    ScriptedServer server;
    server.Script("GET", "/scenarios",
                  {.Headers = {{"Content-Type", "application/json"}, {"X-Extra", "yes"}},
                   .Body = R"([{"id":"cafe"}])"});
    HttpRequest request("GET", server.Url("/scenarios"));
    request.Send();
    EXPECT_TRUE(request.IsSent());
    // Send() only starts the transfer. It moves on while the scheduler runs, so the request cannot
    // be done before the first frame is pumped.
    EXPECT_FALSE(request.IsDone());
    RunUntilDone(request);
    EXPECT_TRUE(request.Succeeded());
    EXPECT_EQ(request.StatusCode(), 200);
    EXPECT_EQ(request.Text(), R"([{"id":"cafe"}])");
    EXPECT_EQ(request.ErrorText(), "");
    EXPECT_EQ(request.BytesReceived(), 15);
    // Response headers are found whatever their case, and an absent one gives an empty result.
    EXPECT_EQ(request.ResponseHeader("content-type"), "application/json");
    EXPECT_EQ(request.ResponseHeader("X-EXTRA"), "yes");
    EXPECT_FALSE(request.ResponseHeader("X-Missing"));
}

TEST(HttpRequest, ErrorStatusesAreNotSuccess) {
    ScriptedServer server;
    // 399 and 400 lie on both sides of the limit: Succeeded() holds for a status below 400. 204 is
    // scripted without a body, since HTTP allows none there.
    for (unsigned status : {204u, 399u, 400u, 401u, 402u, 404u, 500u}) {
        server.Script("POST", "/chat/stream",
                      {.Status = status, .Body = status == 204 ? "" : R"({"error":"x"})"});
        HttpRequest request("POST", server.Url("/chat/stream"));
        request.SetBody("{}", "application/json");
        request.Send();
        RunUntilDone(request);
        EXPECT_EQ(request.StatusCode(), static_cast<int>(status));
        EXPECT_EQ(request.Succeeded(), status < 400) << status;
        EXPECT_EQ(request.ErrorText(), "") << "an HTTP status is not a transport error";
        if (status != 204) {
            EXPECT_EQ(request.Text(), R"({"error":"x"})");
        }
    }
}

TEST(HttpRequest, SendsExactlyWhatWasSet) {
    ScriptedServer server;
    server.Script("POST", "/vocab/add", {.Body = "{}"});
    server.Script("PUT", "/learner/profile", {.Body = "{}"});
    server.Script("GET", "/wallet", {.Body = "{}"});
    std::string body = R"({"word":"سلام","example":"a"})";

    HttpRequest post("POST", server.Url("/vocab/add"));
    post.SetBody(body, "application/json");
    post.SetHeader("Authorization", "Bearer old");
    post.SetHeader("authorization", "Bearer t0k3n");  // replaces, whatever the case
    post.Send();
    HttpRequest put("PUT", server.Url("/learner/profile"));
    put.SetBody("{}", "application/json");
    put.Send();
    HttpRequest get("GET", server.Url("/wallet?x=1"));
    get.Send();
    // All three requests are under way together, and pumping frames for the first one also moves
    // the others on.
    RunUntilDone(post);
    RunUntilDone(put);
    RunUntilDone(get);

    auto a = server.LastRequest("/vocab/add");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Method, "POST");
    EXPECT_EQ(a->Body, body);
    EXPECT_EQ(a->Header("Content-Type"), "application/json");
    EXPECT_EQ(a->Header("Authorization"), "Bearer t0k3n");
    // The length is in bytes, not characters: the four Persian letters of the word take 8 bytes in
    // UTF-8.
    EXPECT_EQ(a->Header("Content-Length"), std::to_string(body.size()));
    // Nothing the caller did not ask for.
    EXPECT_FALSE(a->Header("Accept"));
    // An Expect header would ask the server for a go-ahead before the body is sent, which can hold
    // up the request.
    EXPECT_FALSE(a->Header("Expect"));
    EXPECT_EQ(post.Header("AUTHORIZATION"), "Bearer t0k3n");

    auto p = server.LastRequest("/learner/profile");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Method, "PUT");
    EXPECT_EQ(p->Body, "{}");

    // The server looks requests up by path alone, while Target keeps the query string.
    auto g = server.LastRequest("/wallet");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Method, "GET");
    EXPECT_EQ(g->Target, "/wallet?x=1");
    EXPECT_EQ(g->Body, "");
    EXPECT_FALSE(g->Header("Content-Type"));
    EXPECT_FALSE(g->Header("Authorization"));
}

TEST(HttpRequest, BodylessPostCarriesNoContentType) {
    ScriptedServer server;
    server.Script("POST", "/characters/vela/unlock", {.Body = "{}"});
    HttpRequest request("POST", server.Url("/characters/vela/unlock"));
    request.Send();
    RunUntilDone(request);
    auto r = server.LastRequest("/characters/vela/unlock");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Body, "");
    // An explicit zero tells the server that this POST has no body to wait for.
    EXPECT_EQ(r->Header("Content-Length"), "0");
    EXPECT_FALSE(r->Header("Content-Type"));
}

TEST(HttpRequest, StreamsPiecesOfAtMost4096Bytes) {
    ScriptedServer server;
    const std::string body = Pattern(1024 * 1024);
    // One big write and a chunked answer with pieces of awkward sizes: both must come out split.
    std::vector<std::string> chunks;
    // The sizes run 1, 4, 13, 40, 121, 364, 1093, 3280, 9841 and on, so some chunks are far
    // smaller than a piece and others span several. substr cuts the last one at the end of the
    // body.
    for (std::size_t offset = 0, size = 1; offset < body.size(); offset += size, size = size * 3 + 1) {
        chunks.push_back(body.substr(offset, size));
    }
    server.Script("GET", "/whole", {.Body = body});
    server.Script("GET", "/chunked", {.Chunks = chunks});

    for (const char* path : {"/whole", "/chunked"}) {
        std::string received;
        std::size_t largest = 0;
        std::size_t pieces = 0;
        HttpRequest request("GET", server.Url(path));
        request.SetReceiveCallback([&](std::string_view chunk) {
            // The callback is never run with an empty piece, so a handler need not treat one as
            // the end of the body.
            EXPECT_FALSE(chunk.empty());
            largest = std::max(largest, chunk.size());
            ++pieces;
            received += chunk;
            // Returning true asks for more; false stops the transfer and fails the request.
            return true;
        });
        request.Send();
        RunUntilDone(request);
        EXPECT_TRUE(request.Succeeded()) << path;
        EXPECT_LE(largest, ReceiveHandler::MaxChunk) << path;
        EXPECT_GE(pieces, body.size() / ReceiveHandler::MaxChunk) << path;
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both megabyte bodies when
        // they differ.
        EXPECT_TRUE(received == body) << path << ": body differs";
        EXPECT_EQ(request.Text(), "") << "a handled body is not collected too";
        EXPECT_EQ(request.BytesReceived(), static_cast<std::int64_t>(body.size()));
    }
}

TEST(HttpRequest, ABigBodyIsSpreadOverFrames) {
    ScriptedServer server;
    const std::string body = Pattern(12 * 1024 * 1024);
    server.Script("GET", "/pack.zip", {.Body = body});
    std::map<std::int64_t, std::size_t> perFrame;
    std::string received;
    HttpRequest request("GET", server.Url("/pack.zip"));
    request.SetReceiveCallback([&](std::string_view chunk) {
        // Adds up the bytes by frame number. The map gets an entry only for frames in which
        // something arrived, so its size is the number of frames that delivered data.
        perFrame[Time::FrameCount()] += chunk.size();
        received += chunk;
        return true;
    });
    request.Send();
    RunUntilDone(request);
    ASSERT_TRUE(request.Succeeded());
    EXPECT_TRUE(received == body);
    EXPECT_GE(perFrame.size(), body.size() / HttpRequest::MaxBytesPerFrame);
    // One network read may overshoot the budget before the transfer pauses.
    const std::size_t oneRead = 256 * 1024;
    for (const auto& [frame, bytes] : perFrame)
        EXPECT_LE(bytes, HttpRequest::MaxBytesPerFrame + oneRead) << frame;
}

TEST(HttpRequest, DeliversPiecesAsTheyArrive) {
    ScriptedServer server;
    server.Script("GET", "/events", {.Chunks = {"event: a\n\n", "event: b\n\n"}, .Pause = 150ms});
    std::vector<std::string> pieces;
    HttpRequest request("GET", server.Url("/events"));
    request.SetReceiveCallback([&](std::string_view chunk) {
        pieces.emplace_back(chunk);
        return true;
    });
    request.Send();
    // Stops at the first piece, and also when the request ends, so that a failed connection shows
    // up in the checks below instead of hanging here.
    Scheduler::Main().RunUntil([&] { return !pieces.empty() || request.IsDone(); });
    EXPECT_FALSE(request.IsDone()) << "the first piece must arrive before the body has ended";
    // The pause between the chunks keeps the second event from arriving in the same read, so
    // exactly one piece is expected.
    EXPECT_EQ(pieces, std::vector<std::string>{"event: a\n\n"});
    RunUntilDone(request);
    EXPECT_EQ(pieces, (std::vector<std::string>{"event: a\n\n", "event: b\n\n"}));
}

TEST(HttpRequest, ErrorBodiesNeverReachTheHandler) {
    ScriptedServer server;
    server.Script("POST", "/chat/stream", {.Status = 402, .Body = R"({"error":"insufficient_credits"})"});
    bool called = false;
    HttpRequest request("POST", server.Url("/chat/stream"));
    request.SetBody("{}", "application/json");
    // The assignment is also the return value, so the handler would both note the call and accept
    // the piece.
    request.SetReceiveCallback([&](std::string_view) { return called = true; });
    request.Send();
    RunUntilDone(request);
    EXPECT_EQ(request.StatusCode(), 402);
    EXPECT_FALSE(called);
    // The body of an error answer is collected as text even though a handler is set, so the caller
    // can read the reason.
    EXPECT_EQ(request.Text(), R"({"error":"insufficient_credits"})");
}

TEST(HttpRequest, AHandlerThatRefusesStopsTheTransfer) {
    ScriptedServer server;
    server.Script("GET", "/big", {.Body = Pattern(200 * 1024)});
    int calls = 0;
    HttpRequest request("GET", server.Url("/big"));
    // The first two calls return true and the third returns false. The body makes at least 50
    // pieces of 4 KB, so plenty is left that must not be delivered.
    request.SetReceiveCallback([&](std::string_view) { return ++calls < 3; });
    request.Send();
    RunUntilDone(request);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(request.Succeeded());
    // Stopping from the handler counts as a failed transfer with an error text, unlike an HTTP
    // error status, which leaves that text empty.
    EXPECT_NE(request.ErrorText(), "");
}

TEST(HttpRequest, AHandlerExceptionFailsTheRequestWithItsMessage) {
    ScriptedServer server;
    server.Script("GET", "/events", {.Body = "data: {broken\n\n"});
    // Created before the request runs, because it has to be in place when the failure is logged.
    LogCapture log;
    HttpRequest request("GET", server.Url("/events"));
    request.SetReceiveCallback(
        [](std::string_view) -> bool { throw std::runtime_error("parse error at byte 7"); });
    request.Send();
    RunUntilDone(request);
    EXPECT_FALSE(request.Succeeded());
    // The exception does not leave the scheduler loop. It ends the request, and its message is
    // kept behind a fixed prefix.
    EXPECT_EQ(request.ErrorText(), "receive handler failed: parse error at byte 7");
    EXPECT_TRUE(log.Contains("parse error at byte 7"));
}

// Serves one pack in several ways and downloads it into a .part file. Each test gets its own
// folder, server and part path, so a test that needs an earlier partial download writes it first.
class FileDownload : public ::testing::Test {
  protected:
    void SetUp() override {
        // 300 * 1024 + 17 is 307217 bytes, or 75 full pieces of 4096 and one of 17, so the short
        // last piece has to reach the file too.
        pack = Pattern(300 * 1024 + 17);
        source = dir.Write("served/vad.zip", pack);
        server.ServeFile("/models/vad.zip", source);
        // The same file, but the server ignores the Range header here and answers with all of it.
        server.ServeFile("/ignores-range/vad.zip", source, false);
        server.Script("GET", "/missing.zip", {.Status = 404, .Body = R"({"error":"not found"})"});
        part = dir / "models/.downloads/vad.zip.part";
        // FileReceiveHandler throws when the folder is missing, so it has to exist before a
        // download starts.
        std::filesystem::create_directories(part.parent_path());
    }

    // Starts a download that continues after the first `have` bytes, or a new one when `have` is
    // 0. The value is not compared with the file, so it must equal the size of the part already
    // written. The request is already running when it is returned, so HttpRequest has to stay
    // valid when moved after Send().
    HttpRequest Download(const std::string& path, std::int64_t have) {
        HttpRequest request("GET", server.Url(path));
        // The mode and the Range header must agree: appending without a range would put the whole
        // file behind the part, and creating with one would lose the start.
        auto mode = have > 0 ? FileReceiveHandler::Mode::Append : FileReceiveHandler::Mode::Create;
        request.SetReceiveHandler(std::make_shared<FileReceiveHandler>(part, mode));
        if (have > 0) request.SetHeader("Range", "bytes=" + std::to_string(have) + "-");
        request.Send();
        return request;
    }

    TempDir dir;
    ScriptedServer server;
    std::string pack;
    std::filesystem::path source;
    std::filesystem::path part;
};

TEST_F(FileDownload, WritesANewFile) {
    dir.Write("models/.downloads/vad.zip.part", "stale content that must go");
    HttpRequest request = Download("/models/vad.zip", 0);
    RunUntilDone(request);
    EXPECT_TRUE(request.Succeeded());
    EXPECT_EQ(request.StatusCode(), 200);
    EXPECT_TRUE(TempDir::Read(part) == pack);
    EXPECT_FALSE(server.LastRequest("/models/vad.zip")->Header("Range"));
}

TEST_F(FileDownload, ResumeAppendsTheRest) {
    const std::size_t have = 123457;
    dir.Write("models/.downloads/vad.zip.part", pack.substr(0, have));
    HttpRequest request = Download("/models/vad.zip", have);
    RunUntilDone(request);
    EXPECT_TRUE(request.Succeeded());
    EXPECT_EQ(request.StatusCode(), 206);
    // The end of a range is inclusive, so it is the size less one: bytes 123457-307216/307217.
    EXPECT_EQ(request.ResponseHeader("Content-Range"),
              "bytes 123457-" + std::to_string(pack.size() - 1) + "/" + std::to_string(pack.size()));
    // Counts this response alone, 183760 bytes, and not the part that was on disk before.
    EXPECT_EQ(request.BytesReceived(), static_cast<std::int64_t>(pack.size() - have));
    EXPECT_EQ(server.LastRequest("/models/vad.zip")->Header("Range"), "bytes=123457-");
    EXPECT_TRUE(TempDir::Read(part) == pack);
}

TEST_F(FileDownload, AServerIgnoringRangeAnswers200) {
    dir.Write("models/.downloads/vad.zip.part", pack.substr(0, 1000));
    HttpRequest request = Download("/ignores-range/vad.zip", 1000);
    RunUntilDone(request);
    // The caller sees 200 to its ranged request and knows the appended file is not the pack.
    EXPECT_EQ(request.StatusCode(), 200);
    // The handler appends whatever a successful answer brings, here 1000 + 307217 bytes. Telling
    // 200 from 206 is left to the caller.
    EXPECT_EQ(std::filesystem::file_size(part), 1000 + pack.size());
}

TEST_F(FileDownload, AnErrorAnswerLeavesThePartAlone) {
    dir.Write("models/.downloads/vad.zip.part", "first bytes");
    // 11 is the length of "first bytes", so this is a proper resume that opens the part for
    // appending.
    HttpRequest request = Download("/missing.zip", 11);
    RunUntilDone(request);
    EXPECT_EQ(request.StatusCode(), 404);
    EXPECT_FALSE(request.Succeeded());
    // The error body goes to Text() and not to the handler, so the part can still be resumed
    // later.
    EXPECT_EQ(TempDir::Read(part), "first bytes");
    EXPECT_EQ(request.Text(), R"({"error":"not found"})");
}

TEST_F(FileDownload, AbortKeepsWhatArrived) {
    // 40 chunks of 8 KB with 20 ms before each take about 0.8 s, which leaves time to abort after
    // the first 16 KB.
    std::vector<std::string> chunks(40, std::string(8192, 'z'));
    server.Script("GET", "/slow.zip", {.Chunks = chunks, .Pause = 20ms});
    HttpRequest request("GET", server.Url("/slow.zip"));
    request.SetReceiveHandler(std::make_shared<FileReceiveHandler>(part, FileReceiveHandler::Mode::Create));
    request.Send();
    Scheduler::Main().RunUntil([&] { return request.BytesReceived() >= 16384 || request.IsDone(); });
    ASSERT_FALSE(request.IsDone());
    // Abort() takes effect before it returns: the checks below pump no frame first.
    request.Abort();
    EXPECT_TRUE(request.IsDone());
    EXPECT_TRUE(request.IsAborted());
    EXPECT_FALSE(request.Succeeded());
    const std::int64_t received = request.BytesReceived();
    // The file is closed and complete up to what arrived, and stays so.
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(part)), received);
    // The server would send about ten more chunks in this time, so a transfer that was still alive
    // would make the file grow.
    RunFor(200ms);
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(part)), received);
    EXPECT_EQ(request.BytesReceived(), received);
}

TEST(FileReceiveHandler, ReportsAFileThatCannotBeOpened) {
    TempDir dir;
    // The constructor opens the file, so a bad path is reported before a request is even sent.
    EXPECT_THROW(FileReceiveHandler(dir / "no/such/folder/x.part", FileReceiveHandler::Mode::Create),
                 FileNotFound);
}

TEST(HttpRequest, AbortStopsDeliveryAtOnce) {
    ScriptedServer server;
    std::vector<std::string> chunks;
    for (int i = 0; i < 30; ++i)
        chunks.push_back("piece " + std::to_string(i) + "\n");
    server.Script("GET", "/events", {.Chunks = chunks, .Pause = 15ms});

    // Aborted from outside, between frames.
    int outside = 0;
    HttpRequest a("GET", server.Url("/events"));
    // The comma counts the call and then returns true.
    a.SetReceiveCallback([&](std::string_view) { return ++outside, true; });
    a.Send();
    Scheduler::Main().RunUntil([&] { return outside >= 2 || a.IsDone(); });
    a.Abort();
    // Taken straight after the abort, since the pieces of the last frame may have brought the
    // count above 2.
    int seen = outside;
    RunFor(150ms);
    EXPECT_EQ(outside, seen) << "a callback ran after Abort()";

    // Aborted and destroyed from inside its own callback.
    auto b = std::make_unique<HttpRequest>("GET", server.Url("/events"));
    int inside = 0;
    b->SetReceiveCallback([&](std::string_view) {
        // Destroys the request while its own callback is running. The captured variables are not
        // used after this, as the request owned the callback that holds them.
        if (++inside == 2) b.reset();
        return true;
    });
    b->Send();
    // Waits for the pointer to become empty, because there is no request left to ask whether it is
    // done.
    Scheduler::Main().RunUntil([&] { return !b; });
    RunFor(150ms);
    EXPECT_EQ(inside, 2);
}

TEST(HttpRequest, DestroyingARunningRequestAbortsIt) {
    ScriptedServer server;
    // The pause also comes before the first chunk, so nothing is sent during the first 100 ms.
    server.Script("GET", "/slow", {.Chunks = {"a", "b", "c"}, .Pause = 100ms});
    int calls = 0;
    {
        HttpRequest request("GET", server.Url("/slow"));
        request.SetReceiveCallback([&](std::string_view) { return ++calls, true; });
        request.Send();
        // 20 ms is enough to get the request going but ends before the first chunk, so the scope
        // closes on a transfer with no callback yet.
        RunFor(20ms);
    }
    // The full answer takes 300 ms, so every chunk would have come by now if the transfer had
    // outlived its request.
    RunFor(400ms);
    EXPECT_EQ(calls, 0);
}

TEST(HttpRequest, ConnectionRefusedGivesStatusZeroAndAnError) {
    // Nothing is listening on a port that was just found free, so the connection is refused.
    const std::uint16_t port = velunora::testing::ServerProcess::FreePort();
    HttpRequest request("GET", "http://127.0.0.1:" + std::to_string(port) + "/models/manifest");
    request.Send();
    RunUntilDone(request);
    EXPECT_FALSE(request.Succeeded());
    // Status 0 means that no HTTP answer arrived.
    EXPECT_EQ(request.StatusCode(), 0);
    // Leaves out the first letter so that both "Connect" and "connect" match.
    EXPECT_NE(request.ErrorText().find("onnect"), std::string::npos) << request.ErrorText();
}

TEST(HttpRequest, BadUrlsFailCleanly) {
    // Send() does not throw for these: the failure arrives the same way as a network error. The
    // file URL names a file that usually exists, so the empty text below shows that it was not
    // read.
    for (const char* url : {"not a url", "file:///etc/passwd", "ftp://127.0.0.1/x"}) {
        HttpRequest request("GET", url);
        request.Send();
        RunUntilDone(request);
        EXPECT_FALSE(request.Succeeded()) << url;
        EXPECT_EQ(request.StatusCode(), 0) << url;
        EXPECT_NE(request.ErrorText(), "") << url;
        EXPECT_EQ(request.Text(), "") << url;
    }
}

TEST(HttpRequest, TimeOutEndsAStalledTransfer) {
    ScriptedServer server;
    server.Script("GET", "/stall", {.Chunks = {"late"}, .Pause = 3000ms});
    server.Script("GET", "/quick", {.Body = "ok"});
    HttpRequest stalled("GET", server.Url("/stall"));
    stalled.SetTimeout(0.3);
    stalled.Send();
    // Runs beside the stalled request with its own limit, to show that one time-out does not end
    // other transfers.
    HttpRequest quick("GET", server.Url("/quick"));
    quick.SetTimeout(5);
    quick.Send();
    auto start = std::chrono::steady_clock::now();
    RunUntilDone(stalled);
    // The server's first chunk comes after 3000 ms, so finishing within 2500 ms means that the
    // time-out ended the request and not the answer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms) << "the time-out did not end the transfer";
    EXPECT_FALSE(stalled.Succeeded());
    EXPECT_NE(stalled.ErrorText().find("timed out"), std::string::npos) << stalled.ErrorText();
    RunUntilDone(quick);
    EXPECT_TRUE(quick.Succeeded());
}

TEST(HttpRequest, ASilentServerEndsTheRequestButASlowSteadyOneDoesNot) {
    ScriptedServer server;
    // The steady answer takes longer than the idle limit in all but never pauses near it, with room for a
    // loaded machine's scheduling delays.
    const std::string piece(1024, 'a');
    server.Script("GET", "/silent", {.Chunks = {"a", "b"}, .Pause = 6000ms});
    // Six pauses of 500 ms make about 3 s, above the 2 s idle limit, while each single gap is a
    // quarter of it. The silent answer waits 6 s before its first byte and so must fail.
    server.Script("GET", "/steady", {.Chunks = {piece, piece, piece, piece, piece, piece}, .Pause = 500ms});
    HttpRequest silent("GET", server.Url("/silent"));
    silent.SetIdleTimeout(2);
    silent.Send();
    HttpRequest steady("GET", server.Url("/steady"));
    steady.SetIdleTimeout(2);
    steady.Send();
    RunUntilDone(silent);
    EXPECT_FALSE(silent.Succeeded());
    EXPECT_FALSE(silent.ErrorText().empty());
    RunUntilDone(steady);
    EXPECT_TRUE(steady.Succeeded()) << steady.ErrorText();
    EXPECT_EQ(steady.Text().size(), 6 * piece.size()) << "it lasts longer than the idle time-out in all";
}

TEST(HttpRequest, AWholeBodyPastItsBoundFailsTheRequest) {
    ScriptedServer server;
    server.Script("GET", "/big", {.Body = std::string(300 * 1024, 'x')});
    HttpRequest big("GET", server.Url("/big"));
    big.SetMaxTextBytes(100 * 1024);
    big.Send();
    RunUntilDone(big);
    EXPECT_FALSE(big.Succeeded());
    // 100 * 1024 is the 102400 in the message, so the text names the bound and not the size of the
    // body.
    EXPECT_EQ(big.ErrorText(), "response body larger than 102400 bytes");
    // What was collected never goes past the bound, even though the request failed.
    EXPECT_LE(big.Text().size(), 100u * 1024);

    HttpRequest fits("GET", server.Url("/big"));
    // A body of exactly the allowed size passes, so the bound is inclusive.
    fits.SetMaxTextBytes(300 * 1024);
    fits.Send();
    RunUntilDone(fits);
    EXPECT_TRUE(fits.Succeeded());
    EXPECT_EQ(fits.Text().size(), 300u * 1024);
}

TEST(HttpRequest, CannotBeChangedOnceSent) {
    ScriptedServer server;
    server.Script("GET", "/x", {.Body = "x"});
    HttpRequest request("GET", server.Url("/x"));
    request.Send();
    EXPECT_THROW(request.Send(), InvalidOperation);
    EXPECT_THROW(request.SetHeader("A", "b"), InvalidOperation);
    // Even an empty body is refused, because the check is on the state of the request and not on
    // the value.
    EXPECT_THROW(request.SetBody("", ""), InvalidOperation);
    // The refused calls must leave the running request able to finish.
    RunUntilDone(request);
}

TEST(HttpRequest, WaitAsyncSendsAndCancels) {
    ScriptedServer server;
    server.Script("GET", "/x", {.Body = "hello"});
    server.Script("GET", "/slow", {.Chunks = {"a", "b"}, .Pause = 2000ms});

    HttpRequest request("GET", server.Url("/x"));
    RunSync(request.WaitAsync());  // sends it when not sent yet
    EXPECT_EQ(request.Text(), "hello");

    HttpRequest slow("GET", server.Url("/slow"));
    int calls = 0;
    slow.SetReceiveCallback([&](std::string_view) { return ++calls, true; });
    CancellationSource cts;
    // The wait sends the request as well. The 2000 ms pause before the first chunk leaves it
    // pending while frames run for 50 ms.
    Task<void> wait = slow.WaitAsync(cts.Token());
    RunFor(50ms);
    EXPECT_FALSE(wait.IsDone());
    cts.Cancel();
    Scheduler::Main().RunUntil([&] { return wait.IsDone(); });
    EXPECT_TRUE(wait.IsCanceled());
    // Cancelling the wait aborts the request too, so no transfer goes on without anyone waiting
    // for it.
    EXPECT_TRUE(slow.IsAborted());
    RunFor(100ms);
    EXPECT_EQ(calls, 0);
}

// Between frames the loop sleeps on the sockets and runs a scheduler turn when something arrives: the
// waiting task goes on in that turn, without a frame, and the loop slept rather than spun meanwhile.
TEST(HttpRequest, AResponseCompletesItsTaskWithoutWaitingForAFrame) {
    ScriptedServer server;
    server.Script("GET", "/late", {.Chunks = {"late"}, .Pause = 150ms});
    HttpRequest request("GET", server.Url("/late"));
    bool continued = false;
    // The coroutine reaches its captures through the lambda object, so `waiter` must live until
    // the task is done. Calling a temporary lambda here would leave them dangling at the first
    // suspension.
    auto waiter = [&]() -> Task<void> {
        co_await request.WaitAsync();
        continued = true;
    };
    Task<void> task = waiter();
    int turns = 0;
    // Drives the scheduler by single turns, so no frame is pumped. The limit of 1000 turns ends
    // the loop if the task never continues.
    for (; turns < 1000 && !continued; ++turns) {
        Scheduler::Main().WaitForWork(5.0);
        Scheduler::Main().RunTurn();
    }
    ASSERT_TRUE(continued);
    EXPECT_EQ(request.Text(), "late");
    // A loop that did not sleep would go through far more than 50 turns in the 150 ms before the
    // answer.
    EXPECT_LT(turns, 50);
}

TEST(HttpRequest, ManyRequestsRunTogether) {
    ScriptedServer server;
    server.Script("GET", "/slow", {.Chunks = {"x", "y"}, .Pause = 200ms});
    std::vector<std::unique_ptr<HttpRequest>> requests;
    for (int i = 0; i < 20; ++i) {
        requests.push_back(std::make_unique<HttpRequest>("GET", server.Url("/slow")));
        requests.back()->Send();
    }
    auto start = std::chrono::steady_clock::now();
    Scheduler::Main().RunUntil([&] {
        // The condition covers all requests, so the time measured below is that of the slowest
        // one.
        return std::all_of(requests.begin(), requests.end(), [](const auto& r) { return r->IsDone(); });
    });
    // Twenty 400 ms answers one after another would take 8 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    // Each request must hold its own complete body, with no chunks lost or mixed between
    // transfers.
    for (const auto& r : requests)
        EXPECT_EQ(r->Text(), "xy");
}

}  // namespace
}  // namespace engine
