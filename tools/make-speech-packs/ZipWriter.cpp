/*
 * Builds a zip archive through libzip under a temporary name and renames it into place once it is
 * complete. Adding an entry only registers it; libzip reads the data and writes the archive in
 * Close, so source files and text buffers must last until then. Fixed times, permissions and
 * compression settings keep the archives reproducible. A writer destroyed before Close succeeds
 * discards its work.
 */
#include "tools/make-speech-packs/ZipWriter.h"

#include <zip.h>

#include <ctime>
#include <deque>
#include <stdexcept>

namespace velunora::tools {
namespace {

// 2020-01-01 00:00:00 UTC; zip stores local time, so the tool runs in UTC (see MakeSpeechPacks).
constexpr std::time_t FixedTime = 1577836800;

}  // namespace

struct ZipWriter::State {
    std::filesystem::path path;
    std::filesystem::path temporary;
    zip_t* archive = nullptr;
    // A deque does not move its elements as it grows at the end, so the pointers handed to libzip
    // stay valid.
    std::deque<std::string> texts;  // buffers libzip reads at Close()
};

ZipWriter::ZipWriter(std::filesystem::path path) : state(std::make_unique<State>()) {
    state->path = std::move(path);
    state->temporary = state->path;
    // Appended to the full name ("vad.zip.partial"), in the same folder, so the final rename stays
    // within one file system.
    state->temporary += ".partial";
    int error = 0;
    state->archive = zip_open(state->temporary.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!state->archive) {
        zip_error_t z;
        zip_error_init_with_code(&z, error);
        std::string message = zip_error_strerror(&z);
        zip_error_fini(&z);
        throw std::runtime_error("cannot create " + state->temporary.string() + ": " + message);
    }
}

ZipWriter::~ZipWriter() {
    if (state && state->archive) {
        zip_discard(state->archive);
        std::error_code ignored;
        std::filesystem::remove(state->temporary, ignored);
    }
}

namespace {

void Add(zip_t* archive, const std::string& name, zip_source_t* source) {
    // Callers pass the new source unchecked; a failed creation arrives here as null.
    if (!source) throw std::runtime_error(std::string("zip: ") + zip_strerror(archive));
    zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // libzip takes over the source only when adding succeeds, so it is freed here on failure.
        zip_source_free(source);
        throw std::runtime_error("zip: cannot add " + name + ": " + zip_strerror(archive));
    }
    auto i = static_cast<zip_uint64_t>(index);
    // The upper 16 bits hold the Unix mode, a regular file with 0644, whatever permissions the
    // source has.
    if (zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, 9) != 0 ||
        zip_file_set_mtime(archive, i, FixedTime, 0) != 0 ||
        zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, 0100644u << 16) != 0)
        throw std::runtime_error("zip: cannot set the attributes of " + name + ": " + zip_strerror(archive));
}

}  // namespace

void ZipWriter::AddFile(const std::string& name, const std::filesystem::path& source) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(source, ec)) throw std::runtime_error("missing " + source.string());
    Add(state->archive, name, zip_source_file(state->archive, source.c_str(), 0, -1));
}

void ZipWriter::AddText(const std::string& name, std::string content) {
    const std::string& kept = state->texts.emplace_back(std::move(content));
    Add(state->archive, name, zip_source_buffer(state->archive, kept.data(), kept.size(), 0));
}

void ZipWriter::AddDirectory(const std::string& name) {
    if (zip_dir_add(state->archive, name.c_str(), ZIP_FL_ENC_UTF_8) < 0)
        throw std::runtime_error("zip: cannot add " + name + ": " + zip_strerror(state->archive));
}

void ZipWriter::Close() {
    if (zip_close(state->archive) != 0) {
        std::string message = zip_strerror(state->archive);
        throw std::runtime_error("cannot write " + state->temporary.string() + ": " + message);
    }
    // A successful zip_close has freed the handle; clearing it keeps the destructor from
    // discarding it again.
    state->archive = nullptr;
    std::filesystem::rename(state->temporary, state->path);
}

}  // namespace velunora::tools
