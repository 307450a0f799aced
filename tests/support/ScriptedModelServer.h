// A model server for tests on 127.0.0.1: POST /v1/chat/completions answers a streamed request
// (stream: true) with the scripted reply as server-sent events of chat-completion chunks, and a plain
// request (a correction, an assessment) with one chat completion whose content is the scripted
// answer. A streamed reply can stop at a gate until the test opens it, so a test can see what reached
// the app while the model was still writing. Every request body and its Authorization header are kept.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/http/HttpServer.h"

namespace velunora::testing {

class ScriptedModelServer {
  public:
    struct StreamScript {
        unsigned Status = 200;
        std::vector<std::string> Chunks;   // raw body pieces, written one by one
        std::size_t GateAfter = SIZE_MAX;  // wait for OpenGate() after writing this many chunks
        int PauseMs = 0;                   // before each chunk
    };
    struct Received {
        nlohmann::json Body;
        std::string Authorization;
    };

    ScriptedModelServer();
    ~ScriptedModelServer();

    // "http://127.0.0.1:PORT/v1"
    std::string BaseUrl() const;

    void ScriptReply(StreamScript script);
    // The content of every plain (not streamed) completion: the correction, the placement assessment;
    // nothing answers them with 500.
    void ScriptAnswer(std::optional<std::string> content);
    void OpenGate();

    // "data: {chunk with this delta}\n\n" and "data: [DONE]\n\n".
    static std::string Delta(const std::string& text);
    static std::string Done();

    std::vector<Received> Requests() const;
    // How many streamed (reply) requests have arrived.
    std::size_t ReplyRequests() const;
    // The latest streamed (reply) request.
    std::optional<Received> LastReplyRequest() const;

  private:
    server::http::Response Answer(const server::http::Request& request);

    mutable std::mutex mutex;
    std::condition_variable gateChanged;
    bool gateOpen = false;
    StreamScript reply;
    std::optional<std::string> answer;
    std::vector<Received> received;
    std::vector<std::thread> writers;
    std::unique_ptr<server::http::HttpServer> server;
};

}  // namespace velunora::testing
