#include "engine/io/Zip.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <random>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/io/Files.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t ChunkSize = 1 << 16;

// A zip_file_t that is closed on every path out.
class EntryReader {
  public:
    EntryReader(zip* archive, const ZipEntry& entry, const fs::path& path)
        : file(zip_fopen_index(archive, entry.Index, 0)) {
        if (file == nullptr)
            throw IoError("cannot read " + entry.Name + " in " + path.string() + ": " +
                          zip_strerror(archive));
    }
    ~EntryReader() { zip_fclose(file); }
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;
    zip_file_t* Get() const { return file; }

  private:
    zip_file_t* file;
};

std::string TempName(const fs::path& target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    fs::path temp = target;
    temp += ".part-" + std::to_string(::getpid()) + "-" + std::to_string(random() % 1000000000);
    return temp.string();
}

}  // namespace

ZipArchive::ZipArchive(const fs::path& path) : path(path) {
    // libzip reads a zero-length file as an empty archive; it is a failed download, not a zip.
    if (Files::Exists(path) && !Files::IsDirectory(path) && Files::Size(path) == 0)
        throw IoError("not a zip archive: " + path.string());
    int error = 0;
    archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        zip_error_t info;
        zip_error_init_with_code(&info, error);
        std::string reason = zip_error_strerror(&info);
        int system = zip_error_code_system(&info);
        zip_error_fini(&info);
        if (error == ZIP_ER_NOZIP) throw IoError("not a zip archive: " + path.string());
        if (error == ZIP_ER_NOENT) throw FileNotFound("cannot open " + path.string() + ": No such file");
        if (error == ZIP_ER_OPEN && system != 0) Files::ThrowErrno(system, "cannot open", path);
        throw IoError("cannot open zip archive " + path.string() + ": " + reason);
    }
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
            std::string reason = zip_strerror(archive);
            zip_discard(archive);
            throw IoError("damaged zip archive " + path.string() + ": " + reason);
        }
        ZipEntry entry;
        entry.Index = static_cast<std::uint64_t>(i);
        entry.Name = (st.valid & ZIP_STAT_NAME) != 0 && st.name != nullptr ? st.name : "";
        entry.Size = (st.valid & ZIP_STAT_SIZE) != 0 ? st.size : 0;
        entry.IsDirectory = !entry.Name.empty() && entry.Name.back() == '/';
        entries.push_back(std::move(entry));
    }
}

ZipArchive::~ZipArchive() {
    if (archive != nullptr) zip_discard(archive);  // read-only: nothing to write back
}

template <typename Sink>
void ZipArchive::Stream(const ZipEntry& entry, Sink&& sink) const {
    EntryReader reader(archive, entry, path);
    std::vector<char> buffer(ChunkSize);
    for (;;) {
        zip_int64_t n = zip_fread(reader.Get(), buffer.data(), buffer.size());
        if (n < 0)
            throw IoError("cannot read " + entry.Name + " in " + path.string() + ": " +
                          zip_file_strerror(reader.Get()));
        if (n == 0) break;
        sink(buffer.data(), static_cast<std::size_t>(n));
    }
}

std::string ZipArchive::ReadEntry(const ZipEntry& entry) const {
    std::string out;
    out.reserve(entry.Size);
    Stream(entry, [&](const char* data, std::size_t n) { out.append(data, n); });
    return out;
}

void ZipArchive::ExtractTo(const ZipEntry& entry, const fs::path& target) const {
    std::string temp = TempName(target);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) Files::ThrowErrno(errno, "cannot create", temp);
    try {
        Stream(entry, [&](const char* data, std::size_t n) {
            while (n > 0) {
                ssize_t written = ::write(fd, data, n);
                if (written < 0) {
                    if (errno == EINTR) continue;
                    Files::ThrowErrno(errno, "cannot write", temp);
                }
                data += written;
                n -= static_cast<std::size_t>(written);
            }
        });
        int closed = ::close(fd);
        fd = -1;
        if (closed != 0) Files::ThrowErrno(errno, "cannot write", temp);
        if (::rename(temp.c_str(), target.c_str()) != 0) Files::ThrowErrno(errno, "cannot replace", target);
    } catch (...) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
}

std::size_t SafeUnzip(const fs::path& archivePath, const fs::path& destRoot) {
    fs::path root = fs::absolute(destRoot).lexically_normal();
    std::string rootText = root.string();
    while (rootText.size() > 1 && rootText.back() == '/')
        rootText.pop_back();
    const std::string prefix = rootText == "/" ? "/" : rootText + "/";

    ZipArchive archive(archivePath);
    std::size_t written = 0;
    for (const ZipEntry& entry : archive.Entries()) {
        // The last part of the name is empty for a directory entry ("docs/").
        if (entry.Name.empty() || entry.Name.back() == '/') continue;
        // Joining with an absolute name yields that name, which then fails the prefix test below.
        fs::path target = (fs::path(rootText) / entry.Name).lexically_normal();
        if (target.string().rfind(prefix, 0) != 0 || target.string().size() <= prefix.size())
            throw IoError("unsafe path in archive");
        Files::CreateDirectories(target.parent_path());
        archive.ExtractTo(entry, target);
        ++written;
    }
    return written;
}

}  // namespace engine
