/*
 * Builds the kinds of answer a handler can give. Json and both Error forms end in Text, while
 * Stream and FileSlice leave the body empty and fill the member that IsStream or IsFile tests.
 */
#include "server/http/Response.h"

#include <algorithm>

#include "server/http/Ascii.h"
#include "server/http/HttpError.h"
#include "server/http/OpenFile.h"

namespace velunora::server::http {

Response Response::Json(unsigned status, const nlohmann::json& body) {
    // Replacement instead of an exception for invalid UTF-8: a stray byte in stored text must not turn
    // an answer into a 500.
    return Text(status, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                "application/json");
}

Response Response::Error(unsigned status, std::string_view message) {
    return Json(status, nlohmann::json{{"error", std::string(message)}});
}

// Status 429 with code "slow", no note and a wait of 5 gives {"error":"slow","retry_after":5} and
// the header "Retry-After: 5".
Response Response::Error(const HttpError& error) {
    nlohmann::json body{{"error", error.Code()}};
    if (!error.Message().empty()) body["message"] = error.Message();
    if (error.RetryAfterSeconds() > 0) body["retry_after"] = error.RetryAfterSeconds();
    Response r = Json(error.Status(), body);
    if (error.RetryAfterSeconds() > 0) r.SetHeader("Retry-After", std::to_string(error.RetryAfterSeconds()));
    return r;
}

Response Response::Text(unsigned status, std::string body, std::string contentType) {
    Response r(status);
    r.body = std::move(body);
    r.SetHeader("Content-Type", std::move(contentType));
    return r;
}

// An empty start would make IsStream false, and the response would pass for a buffered one without
// a body.
Response Response::Stream(unsigned status, std::string contentType, StreamStart start) {
    Response r(status);
    r.start = std::move(start);
    r.SetHeader("Content-Type", std::move(contentType));
    return r;
}

// Only records the slice: nothing is read, and the range is not checked against the file's size.
Response Response::FileSlice(unsigned status, std::shared_ptr<OpenFile> file, std::uint64_t offset,
                             std::uint64_t length, std::string contentType) {
    Response r(status);
    r.file = std::move(file);
    r.fileOffset = offset;
    r.fileLength = length;
    r.SetHeader("Content-Type", std::move(contentType));
    return r;
}

// Keeps names unique whatever their case. A replaced header keeps its place and its first
// spelling.
Response& Response::SetHeader(std::string name, std::string value) {
    auto it = std::find_if(headers.begin(), headers.end(),
                           [&](const auto& h) { return EqualsIgnoreCase(h.first, name); });
    if (it != headers.end()) {
        it->second = std::move(value);
    } else {
        headers.emplace_back(std::move(name), std::move(value));
    }
    return *this;
}

std::optional<std::string> Response::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (EqualsIgnoreCase(key, name)) return value;
    }
    return std::nullopt;
}

}  // namespace velunora::server::http
