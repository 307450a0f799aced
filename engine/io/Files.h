// File helpers for the data dir and anything else on disk. Every failure throws: FileNotFound when the
// path (or a parent) does not exist, AccessDenied when permissions forbid it, IoError otherwise; the
// message names the operation and the path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Files {
  public:
    static std::string ReadText(const std::filesystem::path& path);
    static std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);

    // Replaces the file's content all at once: writes a temporary file beside it, flushes it to disk,
    // renames it over the target and flushes the folder. A crash leaves either the old or the new
    // content, never a mix. The parent folder must exist. mode applies to a newly written file.
    static void WriteAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> data,
                            unsigned mode = 0644);
    static void WriteAtomic(const std::filesystem::path& path, std::string_view text, unsigned mode = 0644);

    static bool Exists(const std::filesystem::path& path);
    static bool IsDirectory(const std::filesystem::path& path);
    // Size in bytes of a regular file.
    static std::uint64_t Size(const std::filesystem::path& path);
    // Creates the folder and its parents (mode for the ones created); nothing happens when it exists.
    static void CreateDirectories(const std::filesystem::path& path, unsigned mode = 0755);
    // Removes a file, or a folder with everything in it. Returns false when nothing was there.
    static bool Delete(const std::filesystem::path& path);
    // Renames within one file system, replacing a file at `to`.
    static void Move(const std::filesystem::path& from, const std::filesystem::path& to);
    // Names (not paths) of the entries of a folder, sorted.
    static std::vector<std::string> List(const std::filesystem::path& folder);

    // Throws the error type that matches errno for an operation on path (FileNotFound, AccessDenied or
    // IoError), with the system's message.
    [[noreturn]] static void ThrowErrno(int error, std::string_view operation,
                                        const std::filesystem::path& path);
};

}  // namespace engine
