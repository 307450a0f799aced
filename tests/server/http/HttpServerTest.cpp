// The HTTP core over real loopback connections: routing with params, keep-alive, limits, files with
// Range, path traversal attempts, streamed answers arriving piece by piece while other connections are
// served, the request log, and the graceful shutdown.
#include "server/http/HttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <future>
#include <mutex>
#include <thread>

#include "server/http/HttpError.h"
#include "server/http/ResponseStream.h"
#include "server/http/StaticFiles.h"
#include "tests/support/RawHttpClient.h"
#include "tests/support/TempDir.h"

namespace velunora::server::http {
namespace {

using namespace std::chrono_literals;
using velunora::testing::RawHttpClient;
using velunora::testing::TempDir;

// A streamed answer whose stream the test thread takes over, to write to it at moments of its choosing.
struct HeldStream {
    // Guards stream, which the handler sets on a server thread and the test thread takes.
    std::mutex mutex;
    std::shared_ptr<ResponseStream> stream;
    // Fulfilled when stream has been stored, so wait for it before Take. A promise can be
    // fulfilled only once, so a test may ask for /held only once.
    std::promise<void> opened;

    std::shared_ptr<ResponseStream> Take() {
        std::lock_guard lock(mutex);
        // Moving leaves the member empty: the caller now decides how long the stream lives, and a
        // second Take would give null.
        return std::move(stream);
    }
};

class HttpServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each byte is its own offset, so an expected range can be read off directly: bytes 6 to 9
        // are "6789".
        dir.Write("root/packs/vad.zip", "0123456789");
        dir.Write("secret.txt", "outside the root");
        // A link inside the root that leads out of it, so looking at the spelling of a path is not
        // enough to refuse it.
        std::filesystem::create_symlink(dir / "secret.txt", dir / "root/escape");

        router.Get("/echo/{id}", [](const Request& r) {
            return Response::Json(200, {{"id", r.Param("id")},
                                        {"q", r.Query("q").value_or("")},
                                        {"agent", r.Header("X-Agent").value_or("")}});
        });
        router.Post("/echo", [](const Request& r) {
            // A body that is not JSON never reaches the 201; the client gets a 400 instead.
            nlohmann::json body = r.Json();
            return Response::Json(201, {{"got", body}, {"length", r.Body().size()}});
        });
        router.Get("/files/{path...}", [this](const Request& r) {
            return StaticFiles::ServeUnder(r, dir / "root", r.Param("path"));
        });
        router.Get("/held", [this](const Request&) {
            return Response::Stream(200, "text/event-stream", [this](std::shared_ptr<ResponseStream> s) {
                s->Write("first\n");
                // The lock is held across set_value, so a test woken by it finds the stream
                // already in place and waits in Take only until the handler is done.
                std::lock_guard lock(held.mutex);
                held.stream = std::move(s);
                held.opened.set_value();
            });
        });
        router.Get("/events", [](const Request&) {
            return Response::Stream(200, "text/event-stream", [](std::shared_ptr<ResponseStream> s) {
                s->WriteEvent("sentence", R"({"text":"Hi"})");
                // The callback's copy of s keeps the stream alive for the 20 ms after this handler
                // returns. Without it the last reference would go and the answer would end early,
                // as in /forgotten.
                s->After(20ms, [s] {
                    s->WriteEvent("done", "line one\nline two");
                    s->End();
                });
            });
        });
        router.Get("/forgotten", [](const Request&) {
            // The handler lets go of the stream without End(): the answer must still finish.
            return Response::Stream(200, "text/plain",
                                    [](std::shared_ptr<ResponseStream> s) { s->Write("only"); });
        });
    }

    // Port 0 lets the system pick a free port, so tests running side by side do not collide; the
    // tests ask server->Port() for it. Host, Port and OnRequest are overwritten whatever the
    // caller set, the other options are kept.
    void Start(ServerOptions o = {}) {
        o.Host = "127.0.0.1";
        o.Port = 0;
        o.OnRequest = [this](const RequestLog& entry) {
            std::lock_guard lock(logMutex);
            log.push_back(entry);
        };
        // The router is moved into the server, so Start works once per test and routes have to be
        // added before it.
        server = std::make_unique<HttpServer>(std::move(router), std::move(o));
        server->Start();
    }

    std::vector<RequestLog> Log() {
        // Returns a copy made under the lock, so the caller can go through it while the server
        // still logs.
        std::lock_guard lock(logMutex);
        return log;
    }

    TempDir dir;
    Router router;
    HeldStream held;
    std::mutex logMutex;
    std::vector<RequestLog> log;
    // Declared last and so destroyed first: the handlers and the log callback use dir, held,
    // logMutex and log, which must outlive the server.
    std::unique_ptr<HttpServer> server;
};

// Tries one real connection and closes it again on return; the client's constructor throws if it
// cannot connect.
bool Connects(std::uint16_t port) {
    try {
        RawHttpClient probe(port);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

TEST_F(HttpServerTest, ReportsTheBoundPortAndRefusesATakenOne) {
    Start();
    ASSERT_NE(server->Port(), 0);
    EXPECT_EQ(server->BaseUrl(), "http://127.0.0.1:" + std::to_string(server->Port()));
    ServerOptions taken;
    taken.Port = server->Port();
    HttpServer second(Router{}, taken);
    try {
        // The port is claimed in Start and not in the constructor, so this is the call that has to
        // throw.
        second.Start();
        ADD_FAILURE() << "bound a port already in use";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot listen on 127.0.0.1:" + std::to_string(server->Port())),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(HttpServerTest, KeepsTheConnectionForManyRequests) {
    Start();
    RawHttpClient client(server->Port());
    // Path and query are both unescaped before the handler sees them: %D8%B3 is one letter in
    // UTF-8, and a%20b becomes "a b".
    auto a = client.Get("/echo/%D8%B3?q=a%20b", "X-Agent: tests\r\n");
    EXPECT_EQ(a.Status, 200u);
    EXPECT_TRUE(a.KeepAlive);
    EXPECT_EQ(nlohmann::json::parse(a.Body), (nlohmann::json{{"id", "س"}, {"q", "a b"}, {"agent", "tests"}}));
    EXPECT_EQ(a.Header("Content-Type"), "application/json");

    std::string body = R"({"phone":"09121234567"})";
    auto b = client.Exchange(
        "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(b.Status, 201u);
    EXPECT_EQ(nlohmann::json::parse(b.Body)["got"]["phone"], "09121234567");

    // The length matches the three bytes sent, so only the JSON is wrong and not the framing. That
    // is why the connection can stay open for the next request.
    auto c = client.Exchange("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\n{x:");
    EXPECT_EQ(c.Status, 400u);
    auto d = client.Get("/nowhere");
    EXPECT_EQ(d.Status, 404u);
    EXPECT_EQ(nlohmann::json::parse(d.Body), (nlohmann::json{{"error", "not found"}}));

    // Two requests sent back to back are answered in order.
    client.Send("GET /echo/1 HTTP/1.1\r\nHost: x\r\n\r\nGET /echo/2 HTTP/1.1\r\nHost: x\r\n\r\n");
    // Both requests may arrive in one read, so the server has to keep the bytes after the first
    // and treat them as the next request.
    EXPECT_EQ(nlohmann::json::parse(client.Read().Body)["id"], "1");
    EXPECT_EQ(nlohmann::json::parse(client.Read().Body)["id"], "2");

    auto last = client.Get("/echo/3", "Connection: close\r\n");
    EXPECT_EQ(last.Status, 200u);
    EXPECT_FALSE(last.KeepAlive);
    EXPECT_TRUE(client.WaitForClose());
}

TEST_F(HttpServerTest, SendsFilesWithRange) {
    Start();
    RawHttpClient client(server->Port());
    auto whole = client.Get("/files/packs/vad.zip");
    EXPECT_EQ(whole.Status, 200u);
    EXPECT_EQ(whole.Body, "0123456789");
    EXPECT_EQ(whole.Header("Accept-Ranges"), "bytes");

    // An open end runs to the last byte: 10 - 6 = 4 bytes. Content-Range names the first and last
    // offset and the full size.
    auto part = client.Get("/files/packs/vad.zip", "Range: bytes=6-\r\n");
    EXPECT_EQ(part.Status, 206u);
    EXPECT_EQ(part.Body, "6789");
    EXPECT_EQ(part.Header("Content-Range"), "bytes 6-9/10");
    EXPECT_EQ(part.Header("Content-Length"), "4");

    // The offsets go from 0 to 9, so 10 is the first one outside. The answer names the size alone,
    // with a star in place of a range.
    auto beyond = client.Get("/files/packs/vad.zip", "Range: bytes=10-\r\n");
    EXPECT_EQ(beyond.Status, 416u);
    EXPECT_EQ(beyond.Header("Content-Range"), "bytes */10");

    // A HEAD answer states the length that a GET would send, yet no body bytes follow it.
    auto head = client.Exchange("HEAD /files/packs/vad.zip HTTP/1.1\r\nHost: x\r\n\r\n", true);
    EXPECT_EQ(head.Status, 200u);
    EXPECT_EQ(head.Header("Content-Length"), "10");
    EXPECT_EQ(head.Body, "");
    // The connection is still in step after the bodiless answer.
    EXPECT_EQ(client.Get("/files/packs/vad.zip", "Range: bytes=0-0\r\n").Body, "0");
}

TEST_F(HttpServerTest, TraversalAttemptsAreRefused) {
    Start();
    // The same escape is spelled in several ways. %2E%2E%2F turns into ../ only when decoded, so
    // the check has to follow the decoding; /files/escape has no dots at all and shows only when
    // the link is resolved.
    for (const char* target :
         {"/files/../secret.txt", "/files/packs/../../secret.txt", "/files/%2e%2e/secret.txt",
          "/files/%2E%2E%2Fsecret.txt", "/files/..%2fsecret.txt", "/files/%2fetc%2fpasswd",
          "/files/%2F..%2F..%2Fsecret.txt", "/files/escape", "/files/packs/%00vad.zip",
          "/files/.%2e/secret.txt"}) {
        RawHttpClient client(server->Port());
        auto reply = client.Exchange("GET " + std::string(target) + " HTTP/1.1\r\nHost: x\r\n\r\n");
        // Which 4xx comes back may differ from one target to the next. What counts is that it is a
        // refusal and that the text of secret.txt is not in it.
        EXPECT_GE(reply.Status, 400u) << target;
        EXPECT_LT(reply.Status, 500u) << target;
        EXPECT_EQ(reply.Body.find("outside"), std::string::npos) << target;
    }
}

TEST_F(HttpServerTest, RefusesOversizedAndMalformedRequests) {
    ServerOptions o;
    o.BodyLimit = 1024;
    o.HeaderLimit = 2048;
    Start(o);
    // 5000 bytes exceed both limits, so the same text serves as the body and as the header value.
    std::string big(5000, 'x');
    struct Case {
        std::string name;
        std::string request;
        unsigned status;
    };
    // 1388 is 5000 in hexadecimal, the size of the single chunk. A chunked request declares no
    // total length, so the limit has to be applied as the chunks come in.
    const Case cases[] = {
        {"declared length too big", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n" + big,
         413},
        {"chunked body too big",
         "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1388\r\n" + big +
             "\r\n0\r\n\r\n",
         413},
        {"header too big", "GET /echo/1 HTTP/1.1\r\nHost: x\r\nX-Big: " + big + "\r\n\r\n", 431},
        {"not HTTP", "HELLO THERE\r\n\r\n", 400},
        {"bad escape", "GET /echo/%zz HTTP/1.1\r\nHost: x\r\n\r\n", 400},
    };
    for (const Case& c : cases) {
        RawHttpClient client(server->Port());
        auto reply = client.Exchange(c.request);
        EXPECT_EQ(reply.Status, c.status) << c.name;
        // Even bytes that are not HTTP get an answer with a JSON body.
        EXPECT_TRUE(nlohmann::json::parse(reply.Body).contains("error")) << c.name;
    }
    // Within the limit all is well.
    RawHttpClient client(server->Port());
    // 900 letters plus the 11 characters around them make 911 bytes, below the limit of 1024.
    std::string body = R"({"text":")" + std::string(900, 'a') + R"("})";
    auto ok =
        client.Exchange("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\n\r\n" + body);
    EXPECT_EQ(ok.Status, 201u);
}

TEST_F(HttpServerTest, RefusesBodiesItCannotFrameAndRequestsWithoutOneHost) {
    Start();
    // Sent right behind each refused head. A server that misjudged where the refused request ends
    // would take this for the next one.
    const std::string smuggled = "GET /echo/2 HTTP/1.1\r\nHost: x\r\n\r\n";
    struct Case {
        std::string name;
        std::string head;
        unsigned status;
    };
    // An unsupported coding gets 501, even when chunked follows it and would mark the end of the
    // body. Contradictory framing and a Host that is missing or doubled get 400.
    const Case cases[] = {
        {"gzip body", "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n", 501},
        {"gzip then chunked", "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
         501},
        {"chunked twice",
         "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n",
         400},
        {"no host", "GET /echo/1 HTTP/1.1\r\n\r\n", 400},
        {"two hosts", "GET /echo/1 HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", 400},
    };
    for (const Case& c : cases) {
        RawHttpClient client(server->Port());
        // Whatever follows the refused head is never run as a request of its own.
        auto reply = client.Exchange(c.head + smuggled);
        EXPECT_EQ(reply.Status, c.status) << c.name;
        // The server has to close here: without knowing where the refused body ends, it cannot
        // tell where another request would start.
        EXPECT_FALSE(reply.KeepAlive) << c.name;
        EXPECT_TRUE(client.WaitForClose(2s)) << c.name;
    }
    // /echo/2 is asked for only in the appended request, so one such entry would prove that it
    // ran.
    for (const auto& entry : Log())
        EXPECT_NE(entry.Path, "/echo/2") << "a smuggled request was answered";

    // Chunked bodies and HTTP/1.0 without a Host still work.
    RawHttpClient chunked(server->Port());
    // The capital letter and the trailing blank are deliberate: the coding's name is matched
    // without regard to either. The body is one chunk of two bytes.
    auto ok = chunked.Exchange(
        "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: Chunked \r\n\r\n2\r\n{}\r\n0\r\n\r\n");
    EXPECT_EQ(ok.Status, 201u);
    RawHttpClient old(server->Port());
    EXPECT_EQ(old.Exchange("GET /echo/1 HTTP/1.0\r\n\r\n").Status, 200u);
}

TEST_F(HttpServerTest, ConnectionsOverTheCapAreRefusedAtOnce) {
    ServerOptions o;
    o.MaxConnections = 3;
    Start(o);
    // Held by pointer so that each connection stays open, and one can be closed below by dropping
    // it from the vector.
    std::vector<std::unique_ptr<RawHttpClient>> open;
    for (int i = 0; i < 3; ++i) {
        open.push_back(std::make_unique<RawHttpClient>(server->Port()));
        // The answered request proves that the server has taken this connection and counts it; a
        // bare connect could still be waiting in the system's queue.
        EXPECT_EQ(open.back()->Get("/echo/1").Status, 200u);  // accepted and kept alive
    }
    RawHttpClient extra(server->Port());
    // Nothing has been sent on this connection: the refusal comes for connecting, not in answer to
    // a request.
    auto refused = extra.Read();
    EXPECT_EQ(refused.Status, 503u);
    EXPECT_EQ(refused.Header("Retry-After"), "1");
    EXPECT_TRUE(extra.WaitForClose(2s));

    open.pop_back();
    // The freed place is taken by the next connection once the server has seen the close.
    bool served = false;
    // Up to 50 tries, 20 ms apart. Until the server has noticed the close, a try ends in a 503 or
    // an exception, and both only mean "not yet".
    for (int attempt = 0; attempt < 50 && !served; ++attempt) {
        RawHttpClient next(server->Port());
        try {
            served = next.Get("/echo/2").Status == 200;
        } catch (const std::runtime_error&) {
        }
        if (!served) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(served);
}

TEST_F(HttpServerTest, AnswersExpectContinueBeforeTheBody) {
    Start();
    RawHttpClient client(server->Port());
    // Only the head is sent. A server that waited for the seven bytes of body before answering
    // would leave the next line waiting too.
    client.Send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 7\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_NE(client.ReadUntil("\r\n\r\n").find("HTTP/1.1 100 Continue"), std::string::npos);
    client.Send("[1,2,3]");
    auto reply = client.Read();
    EXPECT_EQ(reply.Status, 201u);
    EXPECT_EQ(nlohmann::json::parse(reply.Body)["got"], nlohmann::json::parse("[1,2,3]"));
}

TEST_F(HttpServerTest, StreamedChunksArriveAsTheyAreWritten) {
    ServerOptions o;
    o.IoThreads = 1;  // one io thread: the open stream must not hold up anybody else
    Start(o);
    RawHttpClient client(server->Port());
    client.Send("GET /held HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string early = client.ReadUntil("first\n");
    EXPECT_NE(early.find("Transfer-Encoding: chunked"), std::string::npos);
    EXPECT_NE(early.find("Content-Type: text/event-stream"), std::string::npos);
    // The handler writes "first" before it stores the stream, so having read that text does not
    // yet mean that Take would find anything.
    held.opened.get_future().wait();

    // Meanwhile another connection is answered at once.
    RawHttpClient other(server->Port());
    EXPECT_EQ(other.Get("/echo/7").Status, 200u);

    auto stream = held.Take();
    ASSERT_TRUE(stream);
    EXPECT_FALSE(stream->IsClosed());
    stream->Write("second\n");  // from this thread, not an io thread
    std::string later = client.ReadUntil("second\n");
    // A chunk of size 0 ends a chunked body, so its bytes must not show up while the stream is
    // open.
    EXPECT_EQ(later.find("0\r\n\r\n"), std::string::npos) << "ended before End()";
    stream->End();
    EXPECT_TRUE(stream->IsClosed());
    // Reads up to the closing chunk, so that the next answer starts at its own first byte.
    client.ReadUntil("0\r\n\r\n");
    // The connection carries on after the stream.
    EXPECT_EQ(client.Get("/echo/8").Status, 200u);
}

TEST_F(HttpServerTest, StreamHeaderAndFirstEventArriveInOneRead) {
    Start();
    RawHttpClient client(server->Port());
    EXPECT_EQ(client.Get("/echo/1").Status, 200u);  // the second answer on a kept connection
    client.Send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
    // Takes only what a single read returns, so a header sent ahead on its own would fail the
    // check for the event.
    const std::string first = client.ReadOnce();
    EXPECT_EQ(first.find("HTTP/1.1 200"), 0u) << first;
    EXPECT_NE(first.find("event: sentence\ndata: {\"text\":\"Hi\"}\n\n"), std::string::npos) << first;
    client.ReadUntil("0\r\n\r\n");
}

TEST_F(HttpServerTest, AStreamLearnsAtOnceThatItsClientLeft) {
    Start();
    auto client = std::make_unique<RawHttpClient>(server->Port());
    client->Send("GET /held HTTP/1.1\r\nHost: x\r\n\r\n");
    client->ReadUntil("first\n");
    held.opened.get_future().wait();
    auto stream = held.Take();
    EXPECT_FALSE(stream->IsClosed());
    // Destroying the client closes its socket while the test still holds the stream.
    client.reset();
    // Waits at most five seconds, 500 times 10 ms, and stops as soon as the close has been
    // noticed.
    for (int i = 0; i < 500 && !stream->IsClosed(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(stream->IsClosed()) << "no write happened, yet the stream must know";
    // And the server does not wait for that stream when it shuts down.
    server->Shutdown();
    // The stream is still held and End was never called; Wait returns all the same because its
    // connection is gone.
    server->Wait();
}

TEST_F(HttpServerTest, StreamsEventsAndEndsForgottenStreams) {
    Start();
    RawHttpClient client(server->Port());
    auto events = client.Get("/events");
    EXPECT_EQ(events.Status, 200u);
    // The two-line text of "done" goes out as two data lines, since a bare line break inside an
    // event would end the field.
    EXPECT_EQ(events.Body,
              "event: sentence\ndata: {\"text\":\"Hi\"}\n\nevent: done\ndata: line one\ndata: line two\n\n");
    EXPECT_EQ(events.Header("Cache-Control"), "no-cache");
    auto forgotten = client.Get("/forgotten");
    // The answer is complete only when the closing chunk has come, which here happens because the
    // handler dropped its last reference.
    EXPECT_EQ(forgotten.Body, "only");
}

TEST_F(HttpServerTest, LogsEachRequestWithoutItsQuery) {
    Start();
    {
        // The client lives in a block of its own, so its connection is closed before the shutdown
        // starts.
        RawHttpClient client(server->Port());
        client.Get("/echo/5?code=123456&token=abc");
        client.Get("/nowhere?x=1");
        client.Get("/events");
    }
    server->Shutdown();
    server->Wait();
    // Read only after Wait, when the answers have ended and their entries are in.
    auto entries = Log();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Method, "GET");
    EXPECT_EQ(entries[0].Path, "/echo/5");
    EXPECT_EQ(entries[0].Status, 200u);
    EXPECT_EQ(entries[1].Path, "/nowhere");
    EXPECT_EQ(entries[1].Status, 404u);
    EXPECT_EQ(entries[2].Path, "/events");
    // A streamed answer is logged when it ends, so its time covers the whole stream.
    EXPECT_GE(entries[2].Milliseconds, 15.0);
}

TEST_F(HttpServerTest, ShutdownLetsAnswersInFlightEnd) {
    Start();
    RawHttpClient streaming(server->Port());
    streaming.Send("GET /held HTTP/1.1\r\nHost: x\r\n\r\n");
    streaming.ReadUntil("first\n");
    held.opened.get_future().wait();
    // A connection whose request has been answered and which now only waits, next to the one with
    // an open stream.
    RawHttpClient idle(server->Port());
    EXPECT_EQ(idle.Get("/echo/1").Status, 200u);

    // Returns while /held is still open; it is Wait, at the end, that blocks until the connections
    // are done.
    server->Shutdown();
    EXPECT_TRUE(idle.WaitForClose()) << "an idle keep-alive connection must close at shutdown";
    // The port may stay open for a moment after Shutdown returns, so this polls for up to five
    // seconds.
    for (int i = 0; i < 500 && Connects(server->Port()); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(Connects(server->Port())) << "still accepting after shutdown";

    auto stream = held.Take();
    // The stream still takes writes during the shutdown. The steps up to End have to fit into the
    // default grace, or the stream would be cut as in the next test.
    stream->Write("last words\n");
    stream->End();
    std::string rest = streaming.ReadUntil("0\r\n\r\n");
    EXPECT_NE(rest.find("last words"), std::string::npos);
    EXPECT_TRUE(streaming.WaitForClose());
    server->Wait();
}

TEST_F(HttpServerTest, ShutdownCutsStreamsThatOutlastTheGrace) {
    ServerOptions o;
    // Nobody ends the stream in this test, so only the end of these 100 ms lets Wait return.
    o.ShutdownGrace = 100ms;
    Start(o);
    RawHttpClient streaming(server->Port());
    streaming.Send("GET /held HTTP/1.1\r\nHost: x\r\n\r\n");
    streaming.ReadUntil("first\n");
    held.opened.get_future().wait();
    auto stream = held.Take();

    server->Shutdown();
    server->Wait();
    EXPECT_TRUE(stream->IsClosed());
    stream->Write("too late");  // dropped, and harmless
    EXPECT_TRUE(streaming.WaitForClose());
    // A producer on a thread of its own may let go of its stream only after the server is gone.
    server.reset();
    // The last reference goes after the server has been destroyed, so letting go of a stream must
    // not need anything the server owned.
    stream.reset();
}

TEST_F(HttpServerTest, SigtermBeginsTheShutdown) {
    Start();
    // Has to come before the raise: the default action for SIGTERM would end the whole test
    // program.
    server->ShutdownOnSignals();
    std::raise(SIGTERM);
    server->Wait();
    EXPECT_FALSE(Connects(server->Port()));
}

TEST(ServerOptions, ListenAddresses) {
    struct Case {
        const char* text;
        const char* host;  // nullptr: rejected
        std::uint16_t port;
    };
    // The port follows the last colon. An IPv6 address needs brackets, which are not kept in Host,
    // so a bare ::1:80 is refused as ambiguous. 65536 is one more than the largest port, and 12a
    // must not be read as 12.
    const Case cases[] = {
        {"127.0.0.1:8787", "127.0.0.1", 8787},
        {"0.0.0.0:0", "0.0.0.0", 0},
        {"localhost:80", "localhost", 80},
        {"[::1]:9000", "::1", 9000},
        {"8787", nullptr, 0},
        {":8787", nullptr, 0},
        {"host:", nullptr, 0},
        {"host:65536", nullptr, 0},
        {"host:12a", nullptr, 0},
        {"::1:80", nullptr, 0},
        {"[]:80", nullptr, 0},
    };
    for (const Case& c : cases) {
        ServerOptions o;
        if (!c.host) {
            EXPECT_THROW(o.Listen(c.text), std::invalid_argument) << c.text;
            // After a rejected text there are no values to compare, as Host and Port are specified
            // only for accepted ones.
            continue;
        }
        o.Listen(c.text);
        EXPECT_EQ(o.Host, c.host) << c.text;
        EXPECT_EQ(o.Port, c.port) << c.text;
    }
}

}  // namespace
}  // namespace velunora::server::http
