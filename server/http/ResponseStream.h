// The body of a streamed (chunked) response, written by its handler over time: from the io thread, in
// timers set with After(), or from any other thread. Headers go out with the first Write or End.
//
//   router.Post("/events", [](const Request&) {
//       return Response::Stream(200, "text/event-stream", [](std::shared_ptr<ResponseStream> s) {
//           s->WriteEvent("hello", "{}");
//           s->After(std::chrono::milliseconds(100), [s] { s->WriteEvent("done", "{}"); s->End(); });
//       });
//   });
//
// Writes never block: they are queued and sent in order on the connection's strand. When the client goes
// away IsClosed() turns true at once and writes are dropped, so a producer can stop early. Dropping the
// last reference ends the response, so a forgotten End() never leaves a client hanging. A stream kept
// after its server has shut down is inert: every call does nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velunora::server::http {

namespace detail {
class Session;
}

class ResponseStream {
  public:
    ResponseStream(std::shared_ptr<detail::Session> session, std::uint64_t id);
    ~ResponseStream();
    ResponseStream(const ResponseStream&) = delete;
    ResponseStream& operator=(const ResponseStream&) = delete;

    // Queues bytes of the body (any thread); an empty chunk is ignored.
    void Write(std::string chunk);
    // Queues one server-sent event: "event: NAME\ndata: DATA\n\n" (a data with line breaks becomes
    // several data lines).
    void WriteEvent(std::string_view event, std::string_view data);
    // Finishes the response (any thread); later writes are dropped.
    void End();
    // True once End() was called or the connection is gone.
    bool IsClosed() const;
    // Runs fn on the connection's io strand after delay, unless the connection has closed by then.
    void After(std::chrono::milliseconds delay, std::function<void()> fn);

  private:
    std::shared_ptr<detail::Session> session;
    std::uint64_t id;
    std::atomic<bool> ended{false};
};

}  // namespace velunora::server::http
