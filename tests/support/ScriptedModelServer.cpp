/*
 * Runs a small HTTP server whose single route answers from a script that the test sets. Each
 * request is recorded first and then answered according to its "stream" field: a plain one at
 * once, a streamed one by a thread of its own that writes the chunks. One mutex guards the script,
 * the gate, the records and the list of threads, since the test, the server and the writers all
 * use them. Set the script before sending the request it is meant for.
 */
#include "tests/support/ScriptedModelServer.h"

#include <algorithm>
#include <chrono>

#include "server/http/ResponseStream.h"

namespace velunora::testing {

using server::http::Request;
using server::http::Response;
using server::http::ResponseStream;

ScriptedModelServer::ScriptedModelServer() {
    server::http::Router router;
    router.Post("/v1/chat/completions", [this](const Request& request) { return Answer(request); });
    server::http::ServerOptions options;
    options.Host = "127.0.0.1";
    // Port 0 lets the system pick a free port, so tests can run side by side; BaseUrl gives the
    // real one.
    options.Port = 0;
    server = std::make_unique<server::http::HttpServer>(std::move(router), options);
    server->Start();
}

ScriptedModelServer::~ScriptedModelServer() {
    // A writer may still be waiting at the gate, and joining it would then never return, so the
    // gate is opened first.
    OpenGate();
    for (auto& writer : writers)
        writer.join();
    server.reset();
}

std::string ScriptedModelServer::BaseUrl() const {
    return server->BaseUrl() + "/v1";
}

void ScriptedModelServer::ScriptReply(StreamScript script) {
    std::lock_guard lock(mutex);
    reply = std::move(script);
    // A new script closes the gate again, so OpenGate has to be called after ScriptReply to count
    // for it.
    gateOpen = false;
}

void ScriptedModelServer::ScriptAnswer(std::optional<std::string> content) {
    std::lock_guard lock(mutex);
    answer = std::move(content);
}

void ScriptedModelServer::OpenGate() {
    std::lock_guard lock(mutex);
    gateOpen = true;
    gateChanged.notify_all();
}

std::string ScriptedModelServer::Delta(const std::string& text) {
    nlohmann::json chunk = {
        {"id", "chatcmpl-1"},
        {"object", "chat.completion.chunk"},
        {"choices", {{{"index", 0}, {"delta", {{"content", text}}}, {"finish_reason", nullptr}}}}};
    // dump escapes line breaks inside the text, so a delta can't contain the blank line that ends
    // an event.
    return "data: " + chunk.dump() + "\n\n";
}

std::string ScriptedModelServer::Done() {
    return "data: [DONE]\n\n";
}

std::vector<ScriptedModelServer::Received> ScriptedModelServer::Requests() const {
    std::lock_guard lock(mutex);
    return received;
}

std::size_t ScriptedModelServer::ReplyRequests() const {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::count_if(received.begin(), received.end(), [](const Received& r) {
        // value throws on anything but an object, hence the check in front of it; unreadable
        // bodies are recorded too.
        return r.Body.is_object() && r.Body.value("stream", false);
    }));
}

std::optional<ScriptedModelServer::Received> ScriptedModelServer::LastReplyRequest() const {
    std::lock_guard lock(mutex);
    for (auto it = received.rbegin(); it != received.rend(); ++it)
        if (it->Body.is_object() && it->Body.value("stream", false)) return *it;
    return std::nullopt;
}

Response ScriptedModelServer::Answer(const Request& request) {
    // With exceptions turned off, a malformed body gives a discarded value, which is not an object
    // and so takes the plain path below.
    auto body = nlohmann::json::parse(request.Body(), nullptr, false);
    std::lock_guard lock(mutex);
    received.push_back({body, request.Header("Authorization").value_or("")});
    if (!body.is_object() || !body.value("stream", false)) {
        if (!answer) return Response::Error(500, "no answer today");
        nlohmann::json completion = {
            {"object", "chat.completion"},
            {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", *answer}}}}}}};
        return Response::Json(200, completion);
    }
    if (reply.Status != 200) return Response::Error(reply.Status, "scripted failure");
    // Copied so that a later ScriptReply doesn't change a reply that is already being written.
    StreamScript script = reply;
    return Response::Stream(200, "text/event-stream", [this, script](std::shared_ptr<ResponseStream> stream) {
        // Takes the same mutex as Answer, which is not recursive, so this callback must not run
        // before Answer has returned.
        std::lock_guard lock(mutex);
        // Pauses and the gate block, so they happen on a separate thread and not in the server's
        // callback.
        writers.emplace_back([this, script, stream] {
            for (std::size_t i = 0; i < script.Chunks.size(); ++i) {
                // With GateAfter 2, chunks 0 and 1 are written and the third waits. A value at or
                // beyond the number of chunks never waits.
                if (i == script.GateAfter) {
                    // The lock ends with this block, so the mutex is not held while pausing or
                    // writing.
                    std::unique_lock wait(mutex);
                    gateChanged.wait(wait, [this] { return gateOpen; });
                }
                if (script.PauseMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(script.PauseMs));
                stream->Write(script.Chunks[i]);
            }
            stream->End();
        });
    });
}

}  // namespace velunora::testing
