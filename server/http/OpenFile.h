// A read-only file held open while a response sends it, so a file replaced or removed meanwhile is still
// sent whole and consistent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace velunora::server::http {

class OpenFile {
  public:
    // Opens a regular file without following links: an absolute path must be canonical (as checked
    // against its folder), and the file opened must be at exactly that path. Throws HttpError 404 when it
    // is missing, not a regular file or reached through a link, 403 when it may not be read.
    static std::shared_ptr<OpenFile> Open(const std::filesystem::path& path);
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    std::uint64_t Size() const { return size; }
    // Reads up to `length` bytes at `offset` into buffer; returns how many (0 at the end). Throws
    // std::system_error when the read fails. Safe from several threads.
    std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t length) const;

  private:
    OpenFile(int fd, std::uint64_t size) : fd(fd), size(size) {}
    int fd;
    std::uint64_t size;
};

}  // namespace velunora::server::http
