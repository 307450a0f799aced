/*
 * Lists a zip archive's entries through libzip and streams their content to memory or to files.
 * The ZipArchive constructor reads all entry metadata up front, and later calls use an entry's
 * index to open its content. Both extraction routes end in ExtractAt, which writes a temporary
 * file and renames it into place. SafeUnzip adds the path checks, the folder walk by descriptor
 * and a budget callback that stops an archive growing past its limits. Failures are thrown as
 * exceptions, and small owner types close the handles on the way out.
 */
#include "engine/io/Zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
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
    // Opening by index keeps entries with the same name apart. When this throws, the destructor
    // does not run, so zip_fclose never gets a null file.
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

std::string TempName(const std::string& name) {
    // One generator per thread, so no lock is needed. A name clash is still possible, and the
    // O_EXCL open in ExtractAt turns it into an error.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return name + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(random() % 1000000000);
}

// A file descriptor closed on every path out.
struct Descriptor {
    // Takes ownership of the descriptor. A negative one is accepted, so the caller can test `fd`
    // and read errno after construction.
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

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
        // Text and system code are copied out before zip_error_fini releases what the error holds.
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
            // A throwing constructor gets no destructor call, so the archive is discarded here,
            // after its error text has been copied.
            zip_discard(archive);
            throw IoError("damaged zip archive " + path.string() + ": " + reason);
        }
        ZipEntry entry;
        entry.Index = static_cast<std::uint64_t>(i);
        // libzip marks which fields it filled in `valid`; a missing name becomes empty and a
        // missing size 0.
        entry.Name = (st.valid & ZIP_STAT_NAME) != 0 && st.name != nullptr ? st.name : "";
        entry.Size = (st.valid & ZIP_STAT_SIZE) != 0 ? st.size : 0;
        entry.CompressedSize = (st.valid & ZIP_STAT_COMP_SIZE) != 0 ? st.comp_size : 0;
        entry.IsDirectory = !entry.Name.empty() && entry.Name.back() == '/';
        entries.push_back(std::move(entry));
    }
}

ZipArchive::~ZipArchive() {
    if (archive != nullptr) zip_discard(archive);  // read-only: nothing to write back
}

// Hands the content to `sink` in chunks of at most ChunkSize bytes. The sink may throw to stop
// early; the reader still closes the entry.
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
    // A bare file name such as "a.txt" has an empty parent, which open would reject, so "." takes
    // its place.
    fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    Descriptor folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0) Files::ThrowErrno(errno, "cannot open", parent);
    ExtractAt(entry, folder.fd, target.filename().string(), {});
}

void ZipArchive::ExtractAt(const ZipEntry& entry, int dirFd, const std::string& name,
                           const std::function<void(std::size_t)>& budget) const {
    std::string temp = TempName(name);
    // The temporary file sits in the target's own folder, so the rename stays within one file
    // system. O_EXCL refuses a name that already exists.
    int fd = ::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) Files::ThrowErrno(errno, "cannot create", temp);
    try {
        Stream(entry, [&](const char* data, std::size_t n) {
            if (budget) budget(n);
            // write may take fewer bytes than asked, so the rest is offered again; an interrupted
            // call is simply repeated.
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
        // Closed by hand because close can report a late write error, which must prevent the
        // rename. `fd` is set to -1 before the check so that the handler below does not close it
        // twice.
        int closed = ::close(fd);
        fd = -1;
        if (closed != 0) Files::ThrowErrno(errno, "cannot write", temp);
        // Renaming replaces whatever has the name, a symbolic link included, and never writes through it.
        if (::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0)
            Files::ThrowErrno(errno, "cannot replace", name);
    } catch (...) {
        if (fd >= 0) ::close(fd);
        ::unlinkat(dirFd, temp.c_str(), 0);
        throw;
    }
}

std::size_t SafeUnzip(const fs::path& archivePath, const fs::path& destRoot, const UnzipLimits& limits) {
    // Made absolute and normal so the prefix test compares like with like. The prefix ends in
    // exactly one slash: for root "/out", "/out2/x" must not count as inside.
    fs::path root = fs::absolute(destRoot).lexically_normal();
    std::string rootText = root.string();
    while (rootText.size() > 1 && rootText.back() == '/')
        rootText.pop_back();
    const std::string prefix = rootText == "/" ? "/" : rootText + "/";

    // Opened before the destination is created, so an unreadable archive leaves no new folder
    // behind.
    ZipArchive archive(archivePath);
    Files::CreateDirectories(rootText);
    Descriptor rootFolder(::open(rootText.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (rootFolder.fd < 0) Files::ThrowErrno(errno, "cannot open", rootText);

    std::uint64_t total = 0;
    std::size_t written = 0;
    for (const ZipEntry& entry : archive.Entries()) {
        // The last part of the name is empty for a directory entry ("docs/").
        if (entry.Name.empty() || entry.Name.back() == '/') continue;
        // Joining with an absolute name yields that name, which then fails the prefix test below.
        fs::path target = (fs::path(rootText) / entry.Name).lexically_normal();
        // With root "/out", "a/../b" becomes "/out/b" and passes, while "../x" becomes "/x" and
        // fails. "a/.." comes out as the root itself, which the length test refuses.
        if (target.string().rfind(prefix, 0) != 0 || target.string().size() <= prefix.size())
            throw IoError("unsafe path in archive");
        fs::path inside = fs::path(target.string().substr(prefix.size()));

        // Each folder is opened without following a link, so nothing in the root can lead out of it.
        Descriptor folder(::dup(rootFolder.fd));
        for (const fs::path& part : inside.parent_path()) {
            // EEXIST is fine here: whether the existing thing is a real folder is settled by the
            // open that follows.
            if (::mkdirat(folder.fd, part.c_str(), 0755) != 0 && errno != EEXIST)
                Files::ThrowErrno(errno, "cannot create", root / part);
            Descriptor next(
                ::openat(folder.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (next.fd < 0) {
                if (errno == ELOOP || errno == ENOTDIR) throw IoError("unsafe path in archive");
                Files::ThrowErrno(errno, "cannot open", root / part);
            }
            // `next` now holds the folder just left and closes it at the end of this pass.
            std::swap(folder.fd, next.fd);
        }

        std::uint64_t entryBytes = 0;
        // Packed to 10,000 bytes, an entry may by default grow to 2,500,000. Packed to 100, its
        // bound is 25,000, but this is enforced only once it passes the floor of 1,048,576 bytes.
        // A packed size of 0 counts as 1.
        const double ratioBound =
            limits.MaxRatio * static_cast<double>(std::max<std::uint64_t>(entry.CompressedSize, 1));
        // The limits count bytes actually unpacked, not the declared Size. A throw from here makes
        // ExtractAt delete the temporary file.
        archive.ExtractAt(entry, folder.fd, inside.filename().string(), [&](std::size_t n) {
            entryBytes += n;
            total += n;
            if (entryBytes > limits.MaxEntryBytes)
                throw IoError("archive expands too much: " + entry.Name + " is larger than " +
                              std::to_string(limits.MaxEntryBytes) + " bytes");
            if (total > limits.MaxTotalBytes)
                throw IoError("archive expands too much: more than " + std::to_string(limits.MaxTotalBytes) +
                              " bytes in all");
            if (entryBytes > limits.RatioFloorBytes && static_cast<double>(entryBytes) > ratioBound)
                throw IoError("archive expands too much: " + entry.Name + " unpacks to more than " +
                              std::to_string(static_cast<int>(limits.MaxRatio)) + " times its packed size");
        });
        // Counts entries, so two with the same name add 2 although the later one replaced the
        // earlier.
        ++written;
    }
    return written;
}

}  // namespace engine
