// One HTTP request of the app, run by the process's single transfer loop, which the main scheduler pumps
// in every turn and whose sockets wake the main loop when data arrives, so nothing here ever blocks the
// main thread and nothing waits for the next frame.
//
// Build it (method, URL, body, headers, time-out, receive handler), Send() it, then co_await WaitAsync()
// or check IsDone(). Every receive callback runs on the main thread. Redirects are not
// followed. HTTPS checks the server's certificate and name against the system's CA store (or the
// authorities of SetCaFile), TLS 1.2 at the least.
//
// The body of a 2xx response goes to the receive handler when one is set, otherwise into Text(). The body
// of any other response always goes into Text(), so an error answer never lands in a download file or an
// event parser and stays readable for the error message.
//
// Main thread only. Destroying a request that is still running aborts it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Cancellation.h"
#include "engine/core/Task.h"
#include "engine/net/ReceiveHandler.h"

namespace engine {

namespace detail {
struct HttpTransfer;
}

struct HttpHeader {
    std::string Name;
    std::string Value;
};

class HttpRequest {
  public:
    // Body bytes one request takes in per scheduler turn (give or take one network read). curl would read
    // a fast socket dry in one call, tens of megabytes on loopback; past this the transfer waits for the
    // next turn, so a download never stalls a frame for long.
    static constexpr std::size_t MaxBytesPerFrame = 4 * 1024 * 1024;
    static constexpr double DefaultIdleTimeoutSeconds = 60;
    static constexpr double ConnectTimeoutSeconds = 30;
    static constexpr std::size_t DefaultMaxTextBytes = 16 * 1024 * 1024;

    // method: "GET", "POST", "PUT", "DELETE", ...; url: absolute http:// or https:// URL.
    HttpRequest(std::string method, std::string url);
    ~HttpRequest();
    HttpRequest(HttpRequest&& other) noexcept;
    HttpRequest& operator=(HttpRequest&& other) noexcept;
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // --- Before Send(); each of these throws InvalidOperation once the request was sent. ---

    // The raw request body and its Content-Type. Without a body, none is sent and no Content-Type either.
    void SetBody(std::string body, std::string contentType);
    // Sets a request header, replacing one of the same name (names compare without regard to case).
    void SetHeader(std::string name, std::string value);
    // Limit for the whole transfer, in seconds; 0 (the default) sets none beyond the idle time-out.
    void SetTimeout(double seconds);
    // The transfer fails once no byte has come for this long (seconds; 0: never), so a server that hangs
    // cannot hold a request forever, while a long download or stream that keeps moving is never cut.
    void SetIdleTimeout(double seconds);
    // HTTPS trusts the authorities in this PEM file in place of the system's bundle (a school's own CA,
    // a test's); empty: the system's.
    void SetCaFile(std::filesystem::path file);
    // The most a body collected in Text() may have; a longer one fails the transfer. Bodies that go to a
    // receive handler are the handler's to bound.
    void SetMaxTextBytes(std::size_t bytes);
    // Takes the body of a 2xx response piece by piece (pieces of at most handler->MaxChunkSize() bytes,
    // ReceiveHandler::MaxChunk unless the handler asks for more) instead of collecting it in Text().
    void SetReceiveHandler(std::shared_ptr<ReceiveHandler> handler);
    // The same with a plain callback; returning false stops the transfer.
    void SetReceiveCallback(std::function<bool(std::string_view chunk)> callback);
    // Starts the transfer; it progresses on the following frames. Throws InvalidOperation when sent twice.
    void Send();

    // Stops the transfer at once: no receive callback runs afterwards, IsDone() becomes true and
    // Succeeded() false. Does nothing when the request is not running.
    void Abort();

    // --- Results ---

    bool IsSent() const;
    bool IsDone() const;
    bool IsAborted() const;
    // The transfer finished without a transport error, was not aborted, and the status is below 400.
    bool Succeeded() const;
    // The HTTP status; 0 while no response has arrived or when none ever did.
    int StatusCode() const;
    // The transport's description of what went wrong; empty when the transfer itself went well (an
    // HTTP error status alone leaves it empty).
    const std::string& ErrorText() const;
    // The collected body (see the header comment for which bodies land here).
    const std::string& Text() const;
    // Body bytes received so far, wherever they went.
    std::int64_t BytesReceived() const;
    // Headers of the response, in arrival order.
    const std::vector<HttpHeader>& ResponseHeaders() const;
    // First response header of that name (case-insensitive), if any.
    std::optional<std::string> ResponseHeader(std::string_view name) const;

    const std::string& Method() const;
    const std::string& Url() const;
    // A request header set on this request (case-insensitive), if any.
    std::optional<std::string> Header(std::string_view name) const;

    // Waits until the request is done (sending it first when it was not), resuming in the scheduler turn
    // in which the transfer ended. When ct is cancelled first, aborts the request and fails with
    // OperationCanceled. Never fails because of the HTTP outcome: read Succeeded() and StatusCode()
    // afterwards.
    Task<void> WaitAsync(CancellationToken ct = {});

  private:
    void RequireNotSent(const char* what) const;

    std::shared_ptr<detail::HttpTransfer> transfer;
};

}  // namespace engine
