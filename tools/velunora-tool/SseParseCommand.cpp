// velunora-tool sse-parse [--chunk N]: frames a server-sent-event byte stream from stdin the way the chat
// client does, handing it over in chunks of N bytes, and prints one JSON line per dispatched event.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "backend/SseHandler.h"
#include "engine/io/Json.h"
#include "tools/velunora-tool/Command.h"

namespace {

int Run(const std::vector<std::string>& args) {
    std::size_t chunk = 4096;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--chunk" && i + 1 < args.size()) {
            try {
                chunk = std::stoul(args[++i]);
            } catch (const std::exception&) {
                throw tool::UsageError("--chunk needs a positive number");
            }
        } else {
            throw tool::UsageError("unknown argument " + args[i]);
        }
    }
    if (chunk == 0) throw tool::UsageError("--chunk needs a positive number");

    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    tutor::SseHandler handler([](const std::string& name, const std::string& data) {
        engine::OrderedJson line = engine::OrderedJson::object();
        line["event"] = name;
        line["data"] = data;
        std::printf("%s\n", engine::DumpJson(line).c_str());
    });
    for (std::size_t at = 0; at < input.size(); at += chunk)
        handler.ReceiveData(input.data() + at, std::min(chunk, input.size() - at));
    return 0;
}

const tool::Registration registration{
    "sse-parse", "[--chunk N]", "frame an event stream from stdin in N-byte chunks; one JSON line per event",
    Run};

}  // namespace
