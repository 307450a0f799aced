// Every request gets an id: sent back as X-Request-Id and handed to the request log, different for
// each request, also for the ones refused before any route ran; every line logged while the request runs
// (in its handler, in its stream's timers, its own access line) names it, and no other line does.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "engine/core/Log.h"
#include "server/http/HttpServer.h"
#include "server/http/RequestContext.h"
#include "server/http/ResponseStream.h"
#include "tests/support/RawHttpClient.h"

namespace velunora::server::http {
namespace {

// Both tests start a real server on the loopback address, send requests one after another over
// fresh clients, and compare the X-Request-Id header with what the server side recorded. The first
// collects RequestLog entries through OnRequest; the second captures engine log lines through a
// tagging sink. Each calls Shutdown and then Wait before reading the records, because a client can
// hold its answer before the matching log entry is written.
TEST(RequestId, EachAnswerAndItsLogLineCarryTheSameNewId) {
    Router router;
    router.Get("/hello", [](const Request&) { return Response::Text(200, "hi"); });
    // The mutex lets OnRequest push from a thread other than the test's. It and the vector are
    // captured by reference, so they are declared before the server and outlive it.
    std::mutex mutex;
    std::vector<RequestLog> log;
    ServerOptions options;
    options.Host = "127.0.0.1";
    options.OnRequest = [&](const RequestLog& line) {
        std::lock_guard lock(mutex);
        log.push_back(line);
    };
    HttpServer server(std::move(router), options);
    server.Start();

    std::set<std::string> ids;
    // The repeated path shows that ids belong to requests, not to paths, and /nowhere has no
    // route, so it covers a refused request.
    for (const char* path : {"/hello", "/hello", "/nowhere"}) {
        velunora::testing::RawHttpClient client(server.Port());
        auto reply = client.Get(path);
        auto id = reply.Header("X-Request-Id");
        ASSERT_TRUE(id) << path;
        // insert reports false in second when the id is already in the set, which is how a repeat
        // is caught.
        EXPECT_TRUE(ids.insert(*id).second) << "ids repeat: " << *id;
    }
    server.Shutdown();
    server.Wait();
    std::lock_guard lock(mutex);
    ASSERT_EQ(log.size(), 3u);
    for (const auto& line : log)
        EXPECT_TRUE(ids.contains(line.Id)) << line.Path << " logged with " << line.Id;
}

TEST(RequestId, LinesWrittenWhileARequestRunsNameIt) {
    engine::LogCapture capture;
    // The inner SetSink runs first: it puts in an empty sink and hands back the one that capture
    // installed. That sink is wrapped and installed again, so capture sees lines after tagging.
    // The capture must therefore exist before this line.
    engine::Log::SetSink(TaggedWithRequestId(engine::Log::SetSink({})));
    Router router;
    router.Get("/plain", [](const Request&) {
        engine::Log::Info("in the handler");
        return Response::Text(200, "ok");
    });
    router.Get("/stream", [](const Request&) {
        return Response::Stream(200, "text/plain", [](std::shared_ptr<ResponseStream> s) {
            // The timer fires after the handler has returned, so the id has to follow the stream
            // and not just the handler call. Capturing s keeps the stream alive until then.
            s->After(std::chrono::milliseconds(1), [s] {
                engine::Log::Info("in a stream timer");
                s->Write("ok");
                s->End();
            });
        });
    });
    ServerOptions options;
    // Logging through engine::Log sends the access line through the same tagging sink as the other
    // lines.
    options.OnRequest = [](const RequestLog& line) { engine::Log::Info("access " + line.Path); };
    HttpServer server(std::move(router), options);
    server.Start();

    std::map<std::string, std::string> ids;
    for (const char* path : {"/plain", "/stream"}) {
        velunora::testing::RawHttpClient client(server.Port());
        auto reply = client.Get(path, "Connection: close\r\n");
        ASSERT_EQ(reply.Status, 200u) << path;
        ids[path] = reply.Header("X-Request-Id").value_or("");
    }
    server.Shutdown();
    server.Wait();
    // Written by the test thread once the server has finished, so it must come out without an id.
    engine::Log::Info("after every request");

    // Finds the first captured line with the given start, since the id follows the text. The
    // "(missing)" result makes a failed comparison say that nothing was logged.
    auto line = [&](std::string_view start) {
        for (const auto& l : capture.Lines())
            if (l.text.starts_with(start)) return l.text;
        return std::string("(missing)");
    };
    EXPECT_EQ(line("in the handler"), "in the handler id=" + ids["/plain"]);
    EXPECT_EQ(line("access /plain"), "access /plain id=" + ids["/plain"]);
    EXPECT_EQ(line("in a stream timer"), "in a stream timer id=" + ids["/stream"]);
    EXPECT_EQ(line("access /stream"), "access /stream id=" + ids["/stream"]);
    EXPECT_EQ(line("after every request"), "after every request");
}

}  // namespace
}  // namespace velunora::server::http
