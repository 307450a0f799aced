// Reads the body of a streamed chat completion as it arrives: server-sent events whose data is one JSON
// chunk each ({"choices":[{"delta":{"content":"…"}}]}), ended by "data: [DONE]". Hands back the text of
// the deltas; anything else in the stream (a chunk that is not JSON, an "error" object, an event block
// past the size limit) makes it malformed, and nothing is read after that.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velunora::server {

class CompletionStream {
  public:
    // An event block longer than this is not a chunk of a chat completion.
    static constexpr std::size_t MaxEventBytes = 256 * 1024;

    // Reads bytes of the body; returns the text their complete chunks add to the reply (often empty).
    std::string Feed(std::string_view bytes);

    // "[DONE]" has arrived; the reply is complete.
    bool IsDone() const { return done; }
    // Why the stream is malformed, once it is.
    const std::optional<std::string>& Malformed() const { return malformed; }

  private:
    void Dispatch(std::string& text);

    std::string line;  // the line being received
    std::string data;  // data lines of the event being received, joined with LF
    bool hasData = false;
    bool done = false;
    std::optional<std::string> malformed;
};

}  // namespace velunora::server
