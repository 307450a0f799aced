// Every request gets an id: sent back as X-Request-Id and handed to the request log, different for
// each request, also for the ones refused before any route ran.
#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "server/http/HttpServer.h"
#include "tests/support/RawHttpClient.h"

namespace velunora::server::http {
namespace {

TEST(RequestId, EachAnswerAndItsLogLineCarryTheSameNewId) {
    Router router;
    router.Get("/hello", [](const Request&) { return Response::Text(200, "hi"); });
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
    for (const char* path : {"/hello", "/hello", "/nowhere"}) {
        velunora::testing::RawHttpClient client(server.Port());
        auto reply = client.Get(path);
        auto id = reply.Header("X-Request-Id");
        ASSERT_TRUE(id) << path;
        EXPECT_TRUE(ids.insert(*id).second) << "ids repeat: " << *id;
    }
    server.Shutdown();
    server.Wait();
    std::lock_guard lock(mutex);
    ASSERT_EQ(log.size(), 3u);
    for (const auto& line : log)
        EXPECT_TRUE(ids.contains(line.Id)) << line.Path << " logged with " << line.Id;
}

}  // namespace
}  // namespace velunora::server::http
