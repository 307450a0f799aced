// What a route handler answers: a buffered body (JSON, text), a slice of a file (from StaticFiles), or a
// chunked stream that the handler writes over time (server-sent events).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velunora::server::http {

class HttpError;
class OpenFile;
class ResponseStream;

class Response {
  public:
    using Fields = std::vector<std::pair<std::string, std::string>>;
    // Called on the connection's io thread once the request is read; the handler keeps the stream (in
    // timers, other threads, ...) and writes to it until End(). See ResponseStream.
    using StreamStart = std::function<void(std::shared_ptr<ResponseStream> stream)>;

    Response() = default;
    explicit Response(unsigned status) : status(status) {}

    static Response Json(unsigned status, const nlohmann::json& body);
    // {"error": message} with that status.
    static Response Error(unsigned status, std::string_view message);
    // The answer to a thrown HttpError: its code, note and wait (see HttpError).
    static Response Error(const HttpError& error);
    static Response Text(unsigned status, std::string body,
                         std::string contentType = "text/plain; charset=utf-8");
    // A chunked response whose body the handler writes later; headers go out with the first write.
    static Response Stream(unsigned status, std::string contentType, StreamStart start);
    // `length` bytes of file from `offset`; the caller sets Content-Range and friends (StaticFiles does).
    static Response FileSlice(unsigned status, std::shared_ptr<OpenFile> file, std::uint64_t offset,
                              std::uint64_t length, std::string contentType);

    // Sets a header, replacing one of the same name (case-insensitive).
    Response& SetHeader(std::string name, std::string value);

    unsigned Status() const { return status; }
    const std::string& Body() const { return body; }
    const Fields& Headers() const { return headers; }
    std::optional<std::string> Header(std::string_view name) const;

    bool IsStream() const { return static_cast<bool>(start); }
    const StreamStart& Starter() const { return start; }
    bool IsFile() const { return static_cast<bool>(file); }
    const std::shared_ptr<OpenFile>& File() const { return file; }
    std::uint64_t FileOffset() const { return fileOffset; }
    std::uint64_t FileLength() const { return fileLength; }

  private:
    unsigned status = 200;
    Fields headers;
    std::string body;
    StreamStart start;
    std::shared_ptr<OpenFile> file;
    std::uint64_t fileOffset = 0;
    std::uint64_t fileLength = 0;
};

}  // namespace velunora::server::http
