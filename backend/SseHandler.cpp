#include "backend/SseHandler.h"

#include <string_view>

namespace tutor {
namespace {

constexpr std::string_view kEventPrefix = "event: ";
constexpr std::string_view kDataPrefix = "data: ";

}  // namespace

bool SseHandler::ReceiveData(const char* data, std::size_t length) {
    if (data == nullptr || length == 0) return true;
    buffer += decoder.Feed(std::string_view(data, length));
    Drain();
    return true;
}

void SseHandler::FoldLineEnds() {
    // A CR at the very end may still meet its LF in the next chunk, so the pass resumes one back.
    std::size_t from = foldedUpTo > start ? foldedUpTo - 1 : start;
    std::size_t out = from;
    for (std::size_t in = from; in < buffer.size(); ++in) {
        if (buffer[in] == '\r' && in + 1 < buffer.size() && buffer[in + 1] == '\n') continue;
        buffer[out++] = buffer[in];
    }
    buffer.resize(out);
    foldedUpTo = buffer.size();
}

void SseHandler::Drain() {
    FoldLineEnds();
    for (;;) {
        std::size_t end = buffer.find("\n\n", start);
        if (end == std::string::npos) break;

        std::string name = "message";
        std::string data;
        std::string_view block(buffer.data() + start, end - start);
        while (true) {
            std::size_t lf = block.find('\n');
            std::string_view line = block.substr(0, lf);
            if (line.starts_with(kEventPrefix)) {
                name.assign(line.substr(kEventPrefix.size()));
            } else if (line.starts_with(kDataPrefix)) {
                data.append(line.substr(kDataPrefix.size()));
            }
            if (lf == std::string_view::npos) break;
            block.remove_prefix(lf + 1);
        }

        start = end + 2;  // the buffer moves past the event before the callback sees it
        onEvent(name, data);
    }
    buffer.erase(0, start);
    foldedUpTo -= start;
    start = 0;
}

}  // namespace tutor
