// Serving files, with single byte ranges: 200 for the whole file, 206 + Content-Range for one satisfiable
// range, 416 + "Content-Range: bytes */size" for an unsatisfiable one. Always "Accept-Ranges: bytes".
//
// ServeUnder is the one to use with a path that came from a client: it never leaves the root, whatever
// the path says ('..', '.', absolute paths, encoded forms of them once decoded, symlinks that lead out).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "server/http/Request.h"
#include "server/http/Response.h"

namespace velunora::server::http {

class StaticFiles {
  public:
    enum class RangeMode : std::uint8_t { Honour, Ignore };

    // Answers with the file at relativePath ('/'-separated, already decoded, as a route's {path...}
    // gives it) under root. 400 for a path that tries to climb out or is absolute, 403 for a symlink
    // that leads out of root, 404 for a missing file or a directory.
    static Response ServeUnder(const Request& request, const std::filesystem::path& root,
                               std::string_view relativePath);
    // Answers with a file the server chose itself. contentType empty: guessed from the extension.
    static Response ServeFile(const Request& request, const std::filesystem::path& file,
                              std::string contentType = {}, RangeMode mode = RangeMode::Honour);

    // The file's canonical path inside root, or HttpError (400/403/404) as for ServeUnder.
    static std::filesystem::path Resolve(const std::filesystem::path& root, std::string_view relativePath);
    static std::string ContentTypeFor(const std::filesystem::path& file);
};

}  // namespace velunora::server::http
