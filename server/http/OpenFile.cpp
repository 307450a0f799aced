#include "server/http/OpenFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "server/http/HttpError.h"

namespace velunora::server::http {

namespace {

// Where the descriptor really leads, as the kernel resolved it when the file was opened.
std::filesystem::path OpenedPath(int fd) {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    return ec ? std::filesystem::path() : path;
}

}  // namespace

std::shared_ptr<OpenFile> OpenFile::Open(const std::filesystem::path& path) {
    // A file swapped for a link after it was checked is not followed, and neither is a folder on its way
    // swapped for one: what was opened must be the very path that was checked.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM) throw HttpError(403, "forbidden");
        throw HttpError(404, "not found");
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        (path.is_absolute() && OpenedPath(fd) != path.lexically_normal())) {
        ::close(fd);
        throw HttpError(404, "not found");
    }
    return std::shared_ptr<OpenFile>(new OpenFile(fd, static_cast<std::uint64_t>(info.st_size)));
}

OpenFile::~OpenFile() {
    ::close(fd);
}

std::size_t OpenFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t length) const {
    while (true) {
        ssize_t n = ::pread(fd, buffer, length, static_cast<off_t>(offset));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "reading a served file");
    }
}

}  // namespace velunora::server::http
