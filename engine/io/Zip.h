// Reading zip archives (libzip) and unpacking them safely. Entries are streamed one at a time, so an
// archive never has to fit in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct zip;

namespace engine {

struct ZipEntry {
    std::uint64_t Index = 0;
    std::string Name;        // the full path inside the archive, '/'-separated
    std::uint64_t Size = 0;  // uncompressed bytes, as the archive declares them
    std::uint64_t CompressedSize = 0;
    bool IsDirectory = false;  // the name ends in '/'
};

class ZipArchive {
  public:
    // Opens an archive for reading. A file that is not a zip archive fails with an IoError saying so;
    // a missing file with FileNotFound.
    explicit ZipArchive(const std::filesystem::path& path);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Every entry, in archive order.
    const std::vector<ZipEntry>& Entries() const { return entries; }
    // Streams one entry's uncompressed content into a file, replacing it: written beside it under a
    // temporary name and renamed over it, so an existing file (or a symlink in its place) is replaced,
    // never written through. The parent folder must exist. A damaged entry (bad CRC) fails with IoError.
    void ExtractTo(const ZipEntry& entry, const std::filesystem::path& target) const;
    // One entry's whole content; for small entries.
    std::string ReadEntry(const ZipEntry& entry) const;

  private:
    friend std::size_t SafeUnzip(const std::filesystem::path&, const std::filesystem::path&,
                                 const struct UnzipLimits&);
    template <typename Sink>
    void Stream(const ZipEntry& entry, Sink&& sink) const;
    // ExtractTo into the folder open as dirFd; `budget` sees every chunk before it is written.
    void ExtractAt(const ZipEntry& entry, int dirFd, const std::string& name,
                   const std::function<void(std::size_t)>& budget) const;

    zip* archive = nullptr;
    std::filesystem::path path;
    std::vector<ZipEntry> entries;
};

// How far an archive may expand: a small download must not fill the disk. The ratio (uncompressed to
// compressed bytes) is checked for entries above RatioFloorBytes, where a real file never reaches it.
struct UnzipLimits {
    std::uint64_t MaxTotalBytes = 8ull << 30;
    std::uint64_t MaxEntryBytes = 4ull << 30;
    double MaxRatio = 250;
    std::uint64_t RatioFloorBytes = 1 << 20;
};

// Unpacks archive into destRoot entry by entry, in archive order. Directory entries are skipped; every
// other entry goes to destRoot joined with its path, "." and ".." resolved lexically, parent folders
// created, an existing file replaced. An entry whose target would not lie inside destRoot (through "..",
// or an absolute name) fails with the error "unsafe path in archive" before anything of it is written; so
// does one whose folder inside destRoot is a symbolic link (links inside destRoot are never followed).
// Bytes beyond the limits fail with "archive expands too much: ..." and the entry is not kept. Entries
// already extracted stay on disk. Returns the number of files written.
std::size_t SafeUnzip(const std::filesystem::path& archive, const std::filesystem::path& destRoot,
                      const UnzipLimits& limits = {});

}  // namespace engine
