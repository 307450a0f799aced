/*
 * Passes a producer's calls on to the connection, each write and end tagged with this stream's id
 * so that the session can drop those of a response already over.
 */
#include "server/http/ResponseStream.h"

#include "server/http/Session.h"

namespace velunora::server::http {

ResponseStream::ResponseStream(std::shared_ptr<detail::Session> session, std::uint64_t id)
    : session(std::move(session)), id(id) {}

ResponseStream::~ResponseStream() {
    End();
}

void ResponseStream::Write(std::string chunk) {
    if (chunk.empty() || IsClosed()) return;
    session->StreamWrite(id, std::move(chunk));
}

void ResponseStream::WriteEvent(std::string_view event, std::string_view data) {
    std::string text = "event: ";
    text += event;
    text += '\n';
    // The loop runs at least once: data "a\nb" gives two data lines, and empty data still gives
    // one.
    while (true) {
        std::size_t lf = data.find('\n');
        text += "data: ";
        text += data.substr(0, lf);
        text += '\n';
        if (lf == std::string_view::npos) break;
        data = data.substr(lf + 1);
    }
    text += '\n';
    Write(std::move(text));
}

// The exchange lets one caller through, so an explicit End() followed by the destructor ends the
// response once.
void ResponseStream::End() {
    // A closed connection takes no more work: its server may already be gone.
    if (ended.exchange(true) || session->IsClosed()) return;
    session->StreamEnd(id);
}

bool ResponseStream::IsClosed() const {
    return ended.load() || session->IsClosed();
}

void ResponseStream::After(std::chrono::milliseconds delay, std::function<void()> fn) {
    if (session->IsClosed()) return;
    session->Schedule(delay, std::move(fn));
}

}  // namespace velunora::server::http
