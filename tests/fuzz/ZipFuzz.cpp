// The zip reader and the safe unpacker on any bytes: entries list and read or fail with IoError, and
// unpacking never writes outside its folder nor past its bounds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/Errors.h"
#include "engine/io/Zip.h"

namespace fs = std::filesystem;

namespace {

const fs::path& WorkDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("velunora-zip-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path archive = WorkDir() / "input.zip";
    const fs::path root = WorkDir() / "out";
    std::ofstream(archive, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), size);
    try {
        engine::ZipArchive zip(archive);
        for (const auto& entry : zip.Entries())
            if (entry.Size <= 64 * 1024) (void)zip.ReadEntry(entry);
    } catch (const engine::IoError&) {
    }
    engine::UnzipLimits limits;
    limits.MaxTotalBytes = 1 << 20;
    limits.MaxEntryBytes = 256 * 1024;
    try {
        engine::SafeUnzip(archive, root, limits);
    } catch (const engine::IoError&) {
    }
    // Nothing may have landed beside the folder.
    for (const auto& item : fs::directory_iterator(WorkDir()))
        if (item.path() != archive && item.path() != root) std::abort();
    fs::remove_all(root);
    return 0;
}
