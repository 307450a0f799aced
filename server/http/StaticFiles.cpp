/*
 * Turns a file on disk into an HTTP answer. ServeUnder passes the client's path through Resolve,
 * then hands the resulting canonical path to ServeFile, which does no containment check of its
 * own. ServeFile opens the file once and builds the answer from that handle. Failures in Resolve
 * leave as HttpError exceptions, while a range that cannot be met is returned as an ordinary 416
 * response.
 */
#include "server/http/StaticFiles.h"

#include <system_error>
#include <utility>

#include "server/http/Ascii.h"
#include "server/http/ByteRange.h"
#include "server/http/HttpError.h"
#include "server/http/OpenFile.h"

namespace velunora::server::http {

namespace fs = std::filesystem;

std::filesystem::path StaticFiles::Resolve(const fs::path& root, std::string_view relativePath) {
    if (relativePath.empty()) throw HttpError(404, "not found");
    // An absolute path must stop here, because joining it to the root with / would replace the
    // root.
    if (relativePath.front() == '/' || relativePath.find('\0') != std::string_view::npos) {
        throw HttpError(400, "bad path");
    }
    std::string_view rest = relativePath;
    while (true) {
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        // An empty part means a doubled or trailing slash, so "a//b" and "a/" are refused just as
        // "a/../b" is.
        if (part.empty() || part == "." || part == "..") throw HttpError(400, "bad path");
        if (slash == std::string_view::npos) break;
        rest = rest.substr(slash + 1);
    }

    std::error_code ec;
    fs::path base = fs::canonical(root, ec);
    if (ec) throw HttpError(404, "not found");
    fs::path target = fs::canonical(base / fs::path(std::string(relativePath)), ec);
    if (ec) throw HttpError(404, "not found");
    // Symlinks are resolved by now: whatever is left must still sit below the root.
    auto [rootEnd, targetIt] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
    if (rootEnd != base.end() || targetIt == target.end()) throw HttpError(403, "forbidden");
    if (!fs::is_regular_file(target, ec)) throw HttpError(404, "not found");
    return target;
}

Response StaticFiles::ServeUnder(const Request& request, const fs::path& root,
                                 std::string_view relativePath) {
    return ServeFile(request, Resolve(root, relativePath));
}

Response StaticFiles::ServeFile(const Request& request, const fs::path& file, std::string contentType,
                                RangeMode mode) {
    std::shared_ptr<OpenFile> open = OpenFile::Open(file);
    if (contentType.empty()) contentType = ContentTypeFor(file);
    // Read before the handle is moved into a response; range parsing and the headers share this
    // one value.
    const std::uint64_t size = open->Size();
    ByteRange range;
    if (mode == RangeMode::Honour) range = ByteRange::Parse(request.Header("Range").value_or(""), size);

    switch (range.Type) {
        case ByteRange::Kind::Unsatisfiable:
            return Response::Error(416, "range not satisfiable")
                .SetHeader("Content-Range", "bytes */" + std::to_string(size))
                .SetHeader("Accept-Ranges", "bytes");
        case ByteRange::Kind::Partial: {
            // The last position is inclusive, hence the -1: First 0 and Length 500 of a 1200-byte
            // file give "bytes 0-499/1200".
            std::string contentRange = "bytes " + std::to_string(range.First) + "-" +
                                       std::to_string(range.First + range.Length - 1) + "/" +
                                       std::to_string(size);
            Response r =
                Response::FileSlice(206, std::move(open), range.First, range.Length, std::move(contentType));
            r.SetHeader("Content-Range", std::move(contentRange));
            r.SetHeader("Accept-Ranges", "bytes");
            return r;
        }
        case ByteRange::Kind::Whole:
            break;
    }
    Response r = Response::FileSlice(200, std::move(open), 0, size, std::move(contentType));
    // Ignore mode never looks at the Range header, so it does not advertise ranges either.
    if (mode == RangeMode::Honour) r.SetHeader("Accept-Ranges", "bytes");
    return r;
}

std::string StaticFiles::ContentTypeFor(const fs::path& file) {
    static const std::pair<const char*, const char*> types[] = {
        {".json", "application/json"},
        {".zip", "application/zip"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".html", "text/html; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
        {".glb", "model/gltf-binary"},
        {".vrm", "model/gltf-binary"},
        {".wav", "audio/wav"},
    };
    // Only the last extension counts, dot included; a name like ".json" has none and gets the
    // fallback type.
    std::string ext = file.extension().string();
    for (const auto& [suffix, type] : types) {
        if (EqualsIgnoreCase(ext, suffix)) return type;
    }
    return "application/octet-stream";
}

}  // namespace velunora::server::http
