// The state of one HttpRequest's transfer, shared between the request and the transfer loop. The loop
// keeps it alive while curl may still call into it, so a request can be aborted or destroyed from inside
// its own receive callback.
#pragma once

#include <curl/curl.h>

#include <coroutine>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/HttpRequest.h"
#include "engine/net/ReceiveHandler.h"

namespace engine::detail {

// ASCII case-insensitive comparison, for header names.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// The value of the first header of that name.
std::optional<std::string> FindHeader(const std::vector<HttpHeader>& headers, std::string_view name);

struct HttpTransfer {
    HttpTransfer(std::string method, std::string url);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // Creates and configures the curl handle from the fields below; throws InvalidOperation on failure.
    void Prepare();
    // Records the outcome once curl reports the transfer as ended, then releases the handler.
    void Finish(CURLcode result);
    // Marks the transfer aborted; the handler is closed here or, inside a curl callback, by the loop.
    void MarkAborted();
    void CloseHandler();
    // Resumes the tasks waiting for this transfer to end (main thread, outside curl's callbacks).
    void ResumeWaiters();

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);

    // Request, fixed at Send().
    std::string method;
    std::string url;
    std::string body;
    std::string contentType;
    bool hasBody = false;
    std::vector<HttpHeader> headers;
    double timeoutSeconds = 0;
    double idleTimeoutSeconds = HttpRequest::DefaultIdleTimeoutSeconds;
    std::filesystem::path caFile;
    std::size_t maxTextBytes = HttpRequest::DefaultMaxTextBytes;
    std::shared_ptr<ReceiveHandler> handler;

    // Progress and outcome.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool sent = false;
    bool done = false;
    bool aborted = false;
    bool handlerClosed = false;
    bool routeDecided = false;
    bool bodyToHandler = false;
    std::size_t frameBytes = 0;
    bool paused = false;
    CURLcode result = CURLE_OK;
    int status = 0;
    std::string errorText;
    std::string text;
    std::int64_t bytesReceived = 0;
    std::vector<HttpHeader> responseHeaders;
    std::vector<std::coroutine_handle<>> waiters;
};

}  // namespace engine::detail
