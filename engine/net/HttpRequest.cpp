/*
 * Configures, starts, awaits and aborts one HTTP request whose state lives in a shared transfer
 * object. The setters fill that object and throw once it has been sent; Send prepares it and hands
 * it to the curl loop, which records the outcome and resumes the waiters. Shared ownership lets
 * the transfer outlive the request object while the loop or a waiting coroutine still uses it.
 */
#include "engine/net/HttpRequest.h"

#include <algorithm>

#include "engine/core/Errors.h"
#include "engine/core/Scheduler.h"
#include "engine/net/CurlMulti.h"
#include "engine/net/HttpTransfer.h"

namespace engine {

using detail::EqualsIgnoreCase;
using detail::FindHeader;

namespace {

class CallbackReceiveHandler : public ReceiveHandler {
  public:
    explicit CallbackReceiveHandler(std::function<bool(std::string_view)> callback)
        : callback(std::move(callback)) {}
    bool ReceiveData(const char* data, std::size_t length) override {
        // The callback gets a view, not a copy, and must copy whatever it wants to keep.
        return callback(std::string_view(data, length));
    }

  private:
    std::function<bool(std::string_view)> callback;
};

void AbortTransfer(const std::shared_ptr<detail::HttpTransfer>& transfer) {
    // Null after a move. Together the tests make repeated aborts, and aborts before Send or after
    // the end, do nothing.
    if (!transfer || !transfer->sent || transfer->done) return;
    // Marked before removal: inside a curl callback Remove only queues the transfer, and the mark
    // keeps the poll loop from unpausing it meanwhile.
    transfer->MarkAborted();
    detail::CurlMulti::Instance().Remove(transfer);
    // Not from here: the abort may come from inside a receive callback or from the waiting task's owner.
    if (!transfer->waiters.empty()) Scheduler::Main().Post([transfer] { transfer->ResumeWaiters(); });
}

// Suspends until the transfer ends, or until ct is cancelled (then the loop in WaitAsync aborts).
struct TransferEnd {
    std::shared_ptr<detail::HttpTransfer> state;
    CancellationToken ct;
    CancellationRegistration cancelWake;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> h) {
        // Listed before the registration, so that a cancel arriving right afterwards finds the
        // handle.
        state->waiters.push_back(h);
        // Cancel() may run on any thread: the resume happens on the main thread, if still waiting.
        std::weak_ptr<detail::HttpTransfer> weak = state;
        cancelWake = ct.Register([weak, h] {
            Scheduler::Main().Post([weak, h] {
                auto s = weak.lock();
                if (!s) return;
                // The transfer may have ended between the cancel and this posted call. A handle no
                // longer listed has been resumed already, and resuming it again would be undefined
                // behaviour.
                auto it = std::find(s->waiters.begin(), s->waiters.end(), h);
                if (it == s->waiters.end()) return;
                // Removed before resuming, so that ResumeWaiters cannot resume the same handle a
                // second time.
                s->waiters.erase(it);
                h.resume();
            });
        });
    }
    // The registration is given up as soon as the wait is over; a wake-up already posted is
    // stopped by the waiter list check.
    void await_resume() noexcept { cancelWake.Reset(); }
};

}  // namespace

HttpRequest::HttpRequest(std::string method, std::string url)
    : transfer(std::make_shared<detail::HttpTransfer>(std::move(method), std::move(url))) {}

HttpRequest::~HttpRequest() {
    AbortTransfer(transfer);
}

// Leaves the source with a null transfer. Destroying it, assigning to it and Abort allow for that;
// the getters and setters dereference the pointer.
HttpRequest::HttpRequest(HttpRequest&& other) noexcept = default;

HttpRequest& HttpRequest::operator=(HttpRequest&& other) noexcept {
    // Without this test a self-move would abort the request's own transfer.
    if (this != &other) {
        AbortTransfer(transfer);
        transfer = std::move(other.transfer);
    }
    return *this;
}

void HttpRequest::RequireNotSent(const char* what) const {
    if (transfer->sent) throw InvalidOperation(std::string(what) + ": the request was already sent");
}

void HttpRequest::SetBody(std::string body, std::string contentType) {
    RequireNotSent("SetBody");
    transfer->body = std::move(body);
    transfer->contentType = std::move(contentType);
    transfer->hasBody = true;
}

void HttpRequest::SetHeader(std::string name, std::string value) {
    RequireNotSent("SetHeader");
    auto& headers = transfer->headers;
    auto it = std::find_if(headers.begin(), headers.end(),
                           [&](const HttpHeader& h) { return EqualsIgnoreCase(h.Name, name); });
    // Names match regardless of case and the first spelling stays: setting "accept" and then
    // "Accept" leaves one entry named "accept" with the second value.
    if (it != headers.end()) {
        it->Value = std::move(value);
    } else {
        headers.push_back({std::move(name), std::move(value)});
    }
}

void HttpRequest::SetTimeout(double seconds) {
    RequireNotSent("SetTimeout");
    // Negative values become 0, and so does NaN, because std::max returns its first argument when
    // the comparison is false.
    transfer->timeoutSeconds = std::max(0.0, seconds);
}

void HttpRequest::SetCaFile(std::filesystem::path file) {
    RequireNotSent("SetCaFile");
    transfer->caFile = std::move(file);
}

void HttpRequest::SetIdleTimeout(double seconds) {
    RequireNotSent("SetIdleTimeout");
    transfer->idleTimeoutSeconds = std::max(0.0, seconds);
}

void HttpRequest::SetMaxTextBytes(std::size_t bytes) {
    RequireNotSent("SetMaxTextBytes");
    transfer->maxTextBytes = bytes;
}

void HttpRequest::SetReceiveHandler(std::shared_ptr<ReceiveHandler> handler) {
    RequireNotSent("SetReceiveHandler");
    transfer->handler = std::move(handler);
}

void HttpRequest::SetReceiveCallback(std::function<bool(std::string_view chunk)> callback) {
    SetReceiveHandler(std::make_shared<CallbackReceiveHandler>(std::move(callback)));
}

void HttpRequest::Send() {
    RequireNotSent("Send");
    transfer->Prepare();
    // Set after Prepare, so an exception from there would leave the request unsent and still
    // changeable.
    transfer->sent = true;
    // If curl refuses the handle, the transfer is marked done with an error text instead of
    // throwing, so the failure shows in Succeeded and ErrorText.
    detail::CurlMulti::Instance().Add(transfer);
}

void HttpRequest::Abort() {
    AbortTransfer(transfer);
}

bool HttpRequest::IsSent() const {
    return transfer->sent;
}
bool HttpRequest::IsDone() const {
    return transfer->done;
}
bool HttpRequest::IsAborted() const {
    return transfer->aborted;
}

bool HttpRequest::Succeeded() const {
    // A completed exchange is not enough: a 404 has the curl result CURLE_OK but fails on its
    // status, while a 304 passes.
    return transfer->done && !transfer->aborted && transfer->result == CURLE_OK && transfer->status < 400;
}

int HttpRequest::StatusCode() const {
    return transfer->status;
}
const std::string& HttpRequest::ErrorText() const {
    return transfer->errorText;
}
const std::string& HttpRequest::Text() const {
    return transfer->text;
}
std::int64_t HttpRequest::BytesReceived() const {
    return transfer->bytesReceived;
}
const std::vector<HttpHeader>& HttpRequest::ResponseHeaders() const {
    return transfer->responseHeaders;
}

std::optional<std::string> HttpRequest::ResponseHeader(std::string_view name) const {
    return FindHeader(transfer->responseHeaders, name);
}

const std::string& HttpRequest::Method() const {
    return transfer->method;
}
const std::string& HttpRequest::Url() const {
    return transfer->url;
}

std::optional<std::string> HttpRequest::Header(std::string_view name) const {
    return FindHeader(transfer->headers, name);
}

Task<void> HttpRequest::WaitAsync(CancellationToken ct) {
    // The shared state, not `this`: the request object may be moved while the wait runs.
    std::shared_ptr<detail::HttpTransfer> state = transfer;
    // Calling Send beforehand is optional; a request already sent is simply joined.
    if (!state->sent) Send();
    // Waking does not mean done: a cancel wakes the coroutine with the transfer still running, and
    // the next round aborts it and throws. A transfer that has ended returns normally even if it
    // failed or the token is cancelled, so callers check Succeeded.
    while (!state->done) {
        if (ct.IsCancellationRequested()) {
            // This ends the transfer for everyone: other coroutines waiting on it are resumed by
            // the call that AbortTransfer posts.
            AbortTransfer(state);
            throw OperationCanceled();
        }
        // Built afresh each round, because await_resume gives up the previous registration.
        TransferEnd end{state, ct, {}};
        co_await end;
    }
}

}  // namespace engine
