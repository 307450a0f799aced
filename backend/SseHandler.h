// SseHandler splits a server-sent-event body into events as its bytes arrive. It stands in for the
// request's whole-body buffer: each chunk is decoded as UTF-8 (a character split across chunks comes out
// once, with the second chunk), CR LF and a lone CR both end a line, and every block ended by a blank line
// becomes one onEvent(name, data) call. A final block without its blank line is never dispatched.
//
// Framing of a block: "event: " (one blank) names the event (the last such line wins; "message" when
// there is none); every "data: " line appends its rest to the data with no separator; all other lines
// (comments, "id", "retry", "data:" without the blank) are ignored.
//
// Each byte is looked at once, however the body is cut, and an event may not grow past MaxEventBytes: a
// body that does is not the chat stream, and the handler stops the transfer with Error() saying why.
#pragma once

#include <functional>
#include <string>

#include "engine/io/Utf8Decoder.h"
#include "engine/net/ReceiveHandler.h"

namespace tutor {

class SseHandler : public engine::ReceiveHandler {
  public:
    using EventCallback = std::function<void(const std::string& name, const std::string& data)>;

    static constexpr std::size_t MaxEventBytes = 1024 * 1024;

    explicit SseHandler(EventCallback onEvent) : onEvent(std::move(onEvent)) {}

    // Takes the next chunk; an empty one is ignored. False (stop) once an event is too large.
    bool ReceiveData(const char* data, std::size_t length) override;
    // Dispatches every complete event in the buffer, in order.
    void Drain();

    // Decoded text not dispatched yet (for tests and diagnostics).
    std::string Pending() const { return buffer.substr(start); }
    // Why the handler stopped the transfer; empty while it takes more.
    const std::string& Error() const { return error; }

  private:
    // Appends decoded text with its line ends made LF.
    void AppendLines(std::string_view text);

    EventCallback onEvent;
    engine::Utf8Decoder decoder;
    // Undispatched text is buffer[start..]: dispatched events only move `start`, and the prefix is dropped
    // once per Drain, so a chunk holding many events costs one pass.
    std::string buffer;
    std::size_t start = 0;
    std::size_t searched = 0;  // buffer[start..searched) holds no blank line: the search resumes there
    bool afterCr = false;      // the last character was a CR, already made LF: an LF right after it goes
    std::string error;
};

}  // namespace tutor
