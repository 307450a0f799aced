/*
 * Turns the bytes of a streamed reply into text, however the network cut them. Feed gathers bytes
 * into a line and data lines into an event; the blank line that closes the event makes Dispatch
 * read it and append its text to what Feed returns. Unfinished lines and events wait in the
 * members for the next call. Once the stream is done or malformed, further bytes are ignored.
 */
#include "server/model/CompletionStream.h"

#include <nlohmann/json.hpp>

namespace velunora::server {

std::string CompletionStream::Feed(std::string_view bytes) {
    std::string text;
    for (char c : bytes) {
        if (done || malformed) break;
        if (c != '\n') {
            line.push_back(c);
            // Checked at each byte, so that a line that never ends cannot grow without bound.
            if (line.size() + data.size() > MaxEventBytes) malformed = "an event longer than the limit";
            continue;
        }
        // With CRLF endings a blank line arrives as "\r"; kept, it would never close the event.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) {
            Dispatch(text);
        } else if (line.starts_with("data:")) {
            std::string_view value = std::string_view(line).substr(5);
            // One space at most belongs to the format: "data:  hi" gives " hi".
            if (value.starts_with(' ')) value.remove_prefix(1);
            if (hasData) data.push_back('\n');
            data.append(value);
            hasData = true;
        }
        // Comments (": keep-alive"), "event:", "id:" and "retry:" lines carry nothing of the reply.
        line.clear();
    }
    return text;
}

void CompletionStream::Dispatch(std::string& text) {
    if (!hasData) return;
    // Taken out before any check, so that the next event starts empty whichever return is taken.
    std::string payload = std::move(data);
    data.clear();
    hasData = false;
    if (payload == "[DONE]") {
        done = true;
        return;
    }
    auto chunk = nlohmann::json::parse(payload, nullptr, false);
    if (chunk.is_discarded() || !chunk.is_object()) {
        malformed = "a chunk that is not a JSON object";
        return;
    }
    if (chunk.contains("error")) {
        malformed = "the model server reported an error in the stream";
        return;
    }
    auto choices = chunk.find("choices");
    if (choices == chunk.end() || !choices->is_array()) {
        malformed = "a chunk without choices";
        return;
    }
    if (choices->empty()) return;  // usage reports at the end have no choices
    const auto& choice = (*choices)[0];
    if (!choice.is_object()) {
        malformed = "a choice that is not an object";
        return;
    }
    auto delta = choice.find("delta");
    // A delta without content, such as one with only a role, adds no text and is no error.
    if (delta == choice.end() || !delta->is_object()) return;
    auto content = delta->find("content");
    if (content == delta->end() || content->is_null()) return;
    if (!content->is_string()) {
        malformed = "delta content that is not text";
        return;
    }
    text += content->get<std::string>();
}

}  // namespace velunora::server
