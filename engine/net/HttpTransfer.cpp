#include "engine/net/HttpTransfer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <string_view>

#include "engine/core/Errors.h"
#include "engine/core/Log.h"
#include "engine/io/StringUtil.h"

namespace engine::detail {

namespace {

// Methods whose requests carry a body by convention: sent with Content-Length: 0 when the caller gave none.
bool IsBodyMethod(std::string_view method) {
    return method == "POST" || method == "PUT" || method == "PATCH";
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::optional<std::string> FindHeader(const std::vector<HttpHeader>& headers, std::string_view name) {
    for (const HttpHeader& h : headers) {
        if (EqualsIgnoreCase(h.Name, name)) return h.Value;
    }
    return std::nullopt;
}

HttpTransfer::HttpTransfer(std::string method, std::string url)
    : method(std::move(method)), url(std::move(url)) {}

HttpTransfer::~HttpTransfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headerList);
}

void HttpTransfer::Prepare() {
    // A failed Prepare may be retried: start from a clean handle.
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headerList);
    headerList = nullptr;
    easy = curl_easy_init();
    if (!easy) throw InvalidOperation("cannot create an HTTP transfer");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTransfer::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpTransfer::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Requests are small writes that must leave at once, not wait for Nagle's algorithm.
    curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // URLs are built from server data; nothing but HTTP(S) may ever be reached through them.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Fewer, larger reads per poll; receive handlers still get pieces of at most MaxChunk bytes.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
    // Verification is curl's default; said here so that no later change can quietly drop it.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
    if (timeoutSeconds > 0) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(timeoutSeconds * 1000.0)));
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(HttpRequest::ConnectTimeoutSeconds * 1000.0));
    if (idleTimeoutSeconds > 0) {
        // Less than a byte a second for that long: nothing is coming.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, std::lround(idleTimeoutSeconds)));
    }

    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (hasBody || IsBodyMethod(method)) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
        if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        if (method != "GET") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // The request carries only what the caller set: curl's own Accept, Expect (which would stall large
    // bodies for a second against servers that do not answer 100-continue) and form Content-Type go.
    auto append = [this](const std::string& line) {
        curl_slist* next = curl_slist_append(headerList, line.c_str());
        if (!next) throw InvalidOperation("cannot build request headers");
        headerList = next;
    };
    if (!FindHeader(headers, "Accept")) append("Accept:");
    if (!FindHeader(headers, "Expect")) append("Expect:");
    if (!FindHeader(headers, "Content-Type")) {
        append(hasBody && !contentType.empty() ? "Content-Type: " + contentType : "Content-Type:");
    }
    for (const HttpHeader& h : headers) {
        // "Name;" is curl's way of sending a header with an empty value.
        append(h.Value.empty() ? h.Name + ";" : h.Name + ": " + h.Value);
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
}

void HttpTransfer::Finish(CURLcode code) {
    result = code;
    long responseCode = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &responseCode);
    status = static_cast<int>(responseCode);
    if (code != CURLE_OK && errorText.empty()) {
        errorText = errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
    }
    done = true;
    CloseHandler();
}

void HttpTransfer::MarkAborted() {
    aborted = true;
    done = true;
    if (errorText.empty()) errorText = "request aborted";
}

void HttpTransfer::CloseHandler() {
    if (handlerClosed) return;
    handlerClosed = true;
    std::shared_ptr<ReceiveHandler> closing = std::move(handler);
    if (!closing) return;
    try {
        closing->Close();
    } catch (const std::exception& e) {
        Log::Warning(std::string("http: closing the receive handler failed: ") + e.what());
    }
}

void HttpTransfer::ResumeWaiters() {
    std::vector<std::coroutine_handle<>> resuming;
    resuming.swap(waiters);
    for (auto h : resuming)
        h.resume();
}

std::size_t HttpTransfer::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<HttpTransfer*>(self);
    const std::size_t length = size * count;
    if (t->aborted) return 0;
    if (t->frameBytes >= HttpRequest::MaxBytesPerFrame) {
        // curl keeps this data and hands it over again once the transfer loop resumes the transfer.
        t->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    t->frameBytes += length;
    if (!t->routeDecided) {
        long code = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
        t->bodyToHandler = t->handler && code >= 200 && code < 300;
        t->routeDecided = true;
    }
    t->bytesReceived += static_cast<std::int64_t>(length);
    if (!t->bodyToHandler) {
        if (t->text.size() + length > t->maxTextBytes) {
            t->errorText = "response body larger than " + std::to_string(t->maxTextBytes) + " bytes";
            return 0;
        }
        t->text.append(data, length);
        return length;
    }
    // A copy: the callback may abort or destroy the request, which lets go of the transfer's handler.
    std::shared_ptr<ReceiveHandler> receiver = t->handler;
    if (!receiver) return 0;
    try {
        const std::size_t maxPiece = std::max<std::size_t>(1, receiver->MaxChunkSize());
        for (std::size_t offset = 0; offset < length; offset += maxPiece) {
            const std::size_t piece = std::min(maxPiece, length - offset);
            if (!receiver->ReceiveData(data + offset, piece) || t->aborted) return 0;
        }
    } catch (const std::exception& e) {
        // An exception must not unwind through curl; it ends the transfer with its message instead.
        t->errorText = std::string("receive handler failed: ") + e.what();
        Log::Warning("http: " + t->errorText);
        return 0;
    } catch (...) {
        t->errorText = "receive handler failed";
        Log::Warning("http: " + t->errorText);
        return 0;
    }
    return length;
}

std::size_t HttpTransfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<HttpTransfer*>(self);
    const std::size_t length = size * count;
    if (t->aborted) return 0;
    std::string_view line = engine::Trim(std::string_view(data, length));
    if (line.starts_with("HTTP/")) {
        // A new status line (after a 100 Continue, say): only the final response's headers count.
        t->responseHeaders.clear();
        std::size_t space = line.find(' ');
        int code = 0;
        if (space != std::string_view::npos) {
            for (std::size_t i = space + 1;
                 i < line.size() && i < space + 4 && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
                code = code * 10 + (line[i] - '0');
            }
        }
        t->status = code;
    } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        t->responseHeaders.push_back({std::string(engine::Trim(line.substr(0, colon))),
                                      std::string(engine::Trim(line.substr(colon + 1)))});
    }
    return length;
}

}  // namespace engine::detail
