// The chat stream's event framing: the same body cut into pieces at places the input chooses must give
// the same events as the body fed whole, and no event may be larger than the handler's bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "backend/SseHandler.h"

namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

Events Feed(const std::string& body, const std::vector<std::size_t>& cuts) {
    Events events;
    tutor::SseHandler handler([&](const std::string& name, const std::string& data) {
        if (data.size() > tutor::SseHandler::MaxEventBytes) std::abort();
        events.emplace_back(name, data);
    });
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        if (cut <= from || cut >= body.size()) continue;
        if (!handler.ReceiveData(body.data() + from, cut - from)) return events;
        from = cut;
    }
    handler.ReceiveData(body.data() + from, body.size() - from);
    return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose how the rest is cut.
    const std::size_t step = 1 + data[0] % 64, offset = data[1] % step;
    std::string body(reinterpret_cast<const char*>(data + 2), size - 2);
    std::vector<std::size_t> cuts;
    for (std::size_t at = offset + 1; at < body.size(); at += step)
        cuts.push_back(at);
    if (Feed(body, {}) != Feed(body, cuts)) std::abort();
    return 0;
}
