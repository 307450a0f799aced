// A real HTTP server for tests, on 127.0.0.1 with a port the system picked, running the project's HTTP
// core in its own io thread. A test scripts what each method + path answers (status, headers, a whole
// body, or chunks with pauses between them), serves files with or without Range support, and reads
// back every request the server received (headers and body as they arrived).
//
//   ScriptedServer server;
//   server.Script("GET", "/hello", {.Body = "hi"});
//   ... request server.Url("/hello") ...
//   EXPECT_EQ(server.LastRequest("/hello")->Method, "GET");
//
// Paths are matched exactly, without the query. Anything not scripted is answered 404.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/http/HttpServer.h"

namespace velunora::testing {

class ScriptedServer {
  public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    struct Reply {
        unsigned Status = 200;
        Fields Headers;                      // Content-Type defaults to application/octet-stream
        std::string Body;                    // sent whole, unless Chunks is set
        std::vector<std::string> Chunks;     // sent as a chunked body, one write per chunk
        std::chrono::milliseconds Pause{0};  // before each chunk; the headers go out with the first one
    };

    struct Recorded {
        std::string Method;
        std::string Target;  // as sent, with the query
        std::string Path;    // decoded, without the query
        Fields Headers;
        std::string Body;
        std::optional<std::string> Header(std::string_view name) const;
    };

    // options: limits and times for the core; Host and Port are always 127.0.0.1 and 0.
    explicit ScriptedServer(server::http::ServerOptions options = {});
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::uint16_t Port() const { return server->Port(); }
    // "http://127.0.0.1:PORT" followed by path.
    std::string Url(std::string_view path = "") const;

    // What method + path answers from now on (replacing an earlier script for it).
    void Script(std::string method, std::string path, Reply reply);
    // GET path answers with the file's bytes; honourRange false answers every request with the whole
    // file and 200, as a server that ignores Range would.
    void ServeFile(std::string path, std::filesystem::path file, bool honourRange = true);

    // Every request received so far, in arrival order.
    std::vector<Recorded> Requests() const;
    // The latest request for that path, if any.
    std::optional<Recorded> LastRequest(std::string_view path) const;

    // Stops the server (graceful shutdown); later requests are refused.
    void Stop();

  private:
    struct Route {
        std::optional<Reply> Scripted;
        std::optional<std::filesystem::path> File;
        bool HonourRange = true;
    };

    server::http::Response Answer(const server::http::Request& request);

    mutable std::mutex mutex;
    std::map<std::pair<std::string, std::string>, Route> routes;
    std::vector<Recorded> recorded;
    std::unique_ptr<server::http::HttpServer> server;
};

}  // namespace velunora::testing
