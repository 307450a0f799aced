/*
 * Wraps POSIX file calls so that most failures become exceptions: ThrowErrno turns an error number
 * into FileNotFound, AccessDenied or IoError with the operation and path in the message. Reads
 * share ReadAll, which collects chunks until the end of the file. Writes share WriteAtomic, which
 * fills a temporary file and renames it over the target, so a reader sees the old content or the
 * new, not a mixture. Exists and IsDirectory answer false on failure instead of throwing.
 */
#include "engine/io/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "engine/core/Errors.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// Closes the descriptor on every path out of a function.
class Fd {
  public:
    explicit Fd(int fd) : fd(fd) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd; }
    // Gives up ownership and leaves -1 behind, so the destructor closes nothing.
    int Release() { return std::exchange(fd, -1); }

  private:
    int fd;
};

int OpenForReading(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Files::ThrowErrno(errno, "cannot open", path);
    struct stat st {};
    // Opening a folder for reading succeeds, so it is refused here. No Fd owns the descriptor yet,
    // hence the close by hand.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        Files::ThrowErrno(EISDIR, "cannot read", path);
    }
    return fd;
}

template <typename Buffer>
Buffer ReadAll(const fs::path& path) {
    Fd fd(OpenForReading(path));
    Buffer out;
    struct stat st {};
    // The size just saves reallocations. The loop reads to the end, so a file that grows or
    // reports size 0 is still read whole.
    if (::fstat(fd.Get(), &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
        if (n < 0) {
            // A signal interrupted the call before any data came; try again.
            if (errno == EINTR) continue;
            Files::ThrowErrno(errno, "cannot read", path);
        }
        if (n == 0) break;
        out.insert(out.end(), chunk, chunk + n);
    }
    return out;
}

void WriteFully(int fd, const std::uint8_t* data, std::size_t size, const fs::path& path) {
    // One write may take less than asked: if 60 of 100 bytes go out, the next round sends the
    // other 40.
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            Files::ThrowErrno(errno, "cannot write", path);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Syncing the folder makes the rename itself last through a crash. A bare file name has an empty
// parent, which means the current folder.
void SyncFolder(const fs::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // the rename has happened; a folder we cannot open just cannot be synced
    ::fsync(fd);
    ::close(fd);
}

std::string TempSuffix() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(random() % 1000000000);
}

}  // namespace

void Files::ThrowErrno(int error, std::string_view operation, const fs::path& path) {
    std::string message = std::string(operation) + " " + path.string() + ": " + std::strerror(error);
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            throw FileNotFound(message);
        case EACCES:
        case EPERM:
        case EROFS:
            throw AccessDenied(message);
        default:
            throw IoError(message);
    }
}

std::string Files::ReadText(const fs::path& path) {
    return ReadAll<std::string>(path);
}

std::vector<std::uint8_t> Files::ReadBytes(const fs::path& path) {
    return ReadAll<std::vector<std::uint8_t>>(path);
}

void Files::WriteAtomic(const fs::path& path, std::span<const std::uint8_t> data, unsigned mode) {
    // The temporary file sits beside the target because rename cannot cross file systems.
    fs::path temp = path;
    temp += TempSuffix();
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.Get() < 0) ThrowErrno(errno, "cannot create", temp);
    try {
        WriteFully(fd.Get(), data.data(), data.size(), temp);
        // The data must reach the disk before the rename, or a crash could leave the new name on
        // incomplete content.
        if (::fsync(fd.Get()) != 0) ThrowErrno(errno, "cannot flush", temp);
        // Released first, so that Fd does not close the same number again.
        if (::close(fd.Release()) != 0) ThrowErrno(errno, "cannot close", temp);
        if (::rename(temp.c_str(), path.c_str()) != 0) ThrowErrno(errno, "cannot replace", path);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    SyncFolder(path.parent_path());
}

void Files::WriteAtomic(const fs::path& path, std::string_view text, unsigned mode) {
    WriteAtomic(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), mode);
}

bool Files::Exists(const fs::path& path) {
    struct stat st {};
    // stat follows links, so a link to a missing target counts as absent.
    return ::stat(path.c_str(), &st) == 0;
}

bool Files::IsDirectory(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::uint64_t Files::Size(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) ThrowErrno(errno, "cannot stat", path);
    if (S_ISDIR(st.st_mode)) ThrowErrno(EISDIR, "cannot size", path);
    return static_cast<std::uint64_t>(st.st_size);
}

void Files::CreateDirectories(const fs::path& path, unsigned mode) {
    if (path.empty() || IsDirectory(path)) return;
    fs::path parent = path.parent_path();
    // Parents come first: for a/b/c this makes a, then a/b. The root is its own parent, so the
    // comparison ends the recursion there.
    if (!parent.empty() && parent != path) CreateDirectories(parent, mode);
    // Someone else may create the folder between the check and mkdir, which is fine as long as it
    // is a folder.
    if (::mkdir(path.c_str(), mode) != 0 && !(errno == EEXIST && IsDirectory(path)))
        ThrowErrno(errno, "cannot create folder", path);
}

bool Files::Delete(const fs::path& path) {
    std::error_code error;
    // Removes a folder with all its contents. A missing path is no error and counts 0, so the
    // result is false.
    auto removed = fs::remove_all(path, error);
    if (error) ThrowErrno(error.value(), "cannot delete", path);
    return removed > 0;
}

void Files::Move(const fs::path& from, const fs::path& to) {
    // An existing file at the target is replaced; a move to another file system fails.
    if (::rename(from.c_str(), to.c_str()) != 0)
        ThrowErrno(errno, "cannot move " + from.string() + " to", to);
}

std::vector<std::string> Files::List(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) ThrowErrno(error.value(), "cannot list", folder);
    std::vector<std::string> names;
    for (const auto& entry : it)
        names.push_back(entry.path().filename().string());
    // Folder order is unspecified, so sorting gives callers a stable list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace engine
