/*
 * Each chunk runs through the decoder into buffer with its line ends made LF, and Drain then cuts
 * off and dispatches the complete blocks. What is left is an unfinished event, and only that is
 * held against the size limit, so a chunk of many small events may be larger in total. Once error
 * is set, every later chunk is refused before it is decoded.
 */
#include "backend/SseHandler.h"

#include <string_view>

namespace tutor {
namespace {

constexpr std::string_view kEventPrefix = "event: ";
constexpr std::string_view kDataPrefix = "data: ";

}  // namespace

bool SseHandler::ReceiveData(const char* data, std::size_t length) {
    if (!error.empty()) return false;
    if (data == nullptr || length == 0) return true;
    AppendLines(decoder.Feed(std::string_view(data, length)));
    Drain();
    if (buffer.size() - start > MaxEventBytes) {
        error = "an event is larger than " + std::to_string(MaxEventBytes) + " bytes";
        buffer.clear();
        start = searched = 0;
        return false;
    }
    return true;
}

void SseHandler::AppendLines(std::string_view text) {
    buffer.reserve(buffer.size() + text.size());
    for (char c : text) {
        // afterCr outlives the call: when CR ends one chunk and LF opens the next, the CR has
        // already become an LF and this one is dropped, where keeping it would make a false blank
        // line.
        if (afterCr && c == '\n') {
            afterCr = false;
            continue;
        }
        afterCr = c == '\r';
        buffer.push_back(afterCr ? '\n' : c);
    }
}

void SseHandler::Drain() {
    for (;;) {
        // A blank line may have begun with the last LF already searched.
        std::size_t from = searched > start ? searched - 1 : start;
        std::size_t end = buffer.find("\n\n", from);
        if (end == std::string::npos) {
            searched = buffer.size();
            break;
        }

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

        start = searched = end + 2;  // the buffer moves past the event before the callback sees it
        onEvent(name, data);
    }
    buffer.erase(0, start);
    // Both offsets shift with the erased prefix: start 40 and searched 55 become 0 and 15.
    searched -= start;
    start = 0;
}

}  // namespace tutor
