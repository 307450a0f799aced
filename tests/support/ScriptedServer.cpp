/*
 * Answers any path on a local HTTP server from a table that the test fills, keyed by method and
 * path, and records each request whether or not it has an entry. An entry holds either a scripted
 * reply or a file. Answer records and looks up under the mutex, then builds the response from its
 * own copy, so the test may change the table at any time. Chunked replies are written by timed
 * steps on the response stream instead of a thread.
 */
#include "tests/support/ScriptedServer.h"

#include <memory>

#include "server/http/Ascii.h"
#include "server/http/ResponseStream.h"
#include "server/http/StaticFiles.h"

namespace velunora::testing {

using server::http::Request;
using server::http::Response;
using server::http::ResponseStream;
using server::http::StaticFiles;

std::optional<std::string> ScriptedServer::Recorded::Header(std::string_view name) const {
    for (const auto& [key, value] : Headers) {
        if (server::http::EqualsIgnoreCase(key, name)) return value;
    }
    return std::nullopt;
}

ScriptedServer::ScriptedServer(server::http::ServerOptions options) {
    // Host and port are overridden whatever the caller passed; the other options are kept. Port 0
    // means any free port.
    options.Host = "127.0.0.1";
    options.Port = 0;
    server::http::Router router;
    auto answer = [this](const Request& request) { return Answer(request); };
    // Both patterns are registered for each method so that the bare root reaches Answer as well as
    // the longer paths.
    for (const char* method : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE"}) {
        router.Add(method, "/", answer);
        router.Add(method, "/{path...}", answer);
    }
    server = std::make_unique<server::http::HttpServer>(std::move(router), std::move(options));
    server->Start();
}

ScriptedServer::~ScriptedServer() {
    // A test may have called Stop already, so the server's Shutdown and Wait can run twice.
    Stop();
}

std::string ScriptedServer::Url(std::string_view path) const {
    return server->BaseUrl() + std::string(path);
}

void ScriptedServer::Script(std::string method, std::string path, Reply reply) {
    std::lock_guard lock(mutex);
    // Replaces whatever the same method and path had before, a file included.
    routes[{std::move(method), std::move(path)}] = Route{std::move(reply), std::nullopt, true};
}

void ScriptedServer::ServeFile(std::string path, std::filesystem::path file, bool honourRange) {
    std::lock_guard lock(mutex);
    // Registered under GET, which also serves HEAD because Answer looks HEAD up as GET.
    routes[{"GET", std::move(path)}] = Route{std::nullopt, std::move(file), honourRange};
}

std::vector<ScriptedServer::Recorded> ScriptedServer::Requests() const {
    std::lock_guard lock(mutex);
    return recorded;
}

std::optional<ScriptedServer::Recorded> ScriptedServer::LastRequest(std::string_view path) const {
    std::lock_guard lock(mutex);
    for (auto it = recorded.rbegin(); it != recorded.rend(); ++it) {
        if (it->Path == path) return *it;
    }
    return std::nullopt;
}

void ScriptedServer::Stop() {
    server->Shutdown();
    server->Wait();
}

Response ScriptedServer::Answer(const Request& request) {
    Route route;
    {
        std::lock_guard lock(mutex);
        std::string target = request.RawPath();
        // The record keeps the query, but the lookup uses the path alone: "/a?x=1" is recorded in
        // full and answered by the entry for "/a".
        if (!request.RawQuery().empty()) target += "?" + request.RawQuery();
        recorded.push_back({request.Method(), target, request.Path(), request.Headers(), request.Body()});
        std::string method = request.Method() == "HEAD" ? "GET" : request.Method();
        auto it = routes.find({method, request.Path()});
        if (it == routes.end()) return Response::Error(404, "not scripted");
        // Copied under the lock because a concurrent Script call could replace the entry while the
        // reply is being built.
        route = it->second;
    }
    if (route.File) {
        return StaticFiles::ServeFile(
            request, *route.File, "application/octet-stream",
            route.HonourRange ? StaticFiles::RangeMode::Honour : StaticFiles::RangeMode::Ignore);
    }

    // Script and ServeFile each fill one of the two optionals, so without a file there is a
    // scripted reply to take.
    Reply reply = std::move(*route.Scripted);
    auto apply = [&reply](Response response) {
        for (const auto& [name, value] : reply.Headers)
            response.SetHeader(name, value);
        return response;
    };
    // Body is used only when there are no chunks; otherwise the chunks make up the whole body.
    if (reply.Chunks.empty())
        return apply(Response::Text(reply.Status, reply.Body, "application/octet-stream"));

    // The steps run after Answer has returned, so the chunks are moved to shared storage that the
    // callbacks keep alive.
    auto chunks = std::make_shared<std::vector<std::string>>(std::move(reply.Chunks));
    auto pause = reply.Pause;
    return apply(Response::Stream(
        reply.Status, "application/octet-stream", [chunks, pause](std::shared_ptr<ResponseStream> stream) {
            // Each step writes one chunk and schedules the next; the last one ends the response.
            auto step = std::make_shared<std::function<void(std::size_t)>>();
            *step = [chunks, pause, stream, weakStep = std::weak_ptr(step)](std::size_t index) {
                // With two chunks, steps 0 and 1 write and step 2 ends the response. A pause comes
                // before each step, so that makes three pauses.
                if (index == chunks->size()) return stream->End();
                stream->Write((*chunks)[index]);
                // The function refers to itself weakly, because a strong reference would be a
                // cycle that never frees it or the stream. The callback waiting in After holds the
                // strong one.
                auto next = weakStep.lock();
                if (!next) return;
                stream->After(pause, [next, index] { (*next)(index + 1); });
            };
            stream->After(pause, [step] { (*step)(0); });
        }));
}

}  // namespace velunora::testing
