// Writes a response body straight to a file: into a new file, or appended to an existing one when a
// download resumes. The file stays on disk whatever the outcome of the request, so a later attempt can
// resume from its length.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "engine/net/ReceiveHandler.h"

namespace engine {

class FileReceiveHandler : public ReceiveHandler {
  public:
    enum class Mode : std::uint8_t { Create, Append };

    // Opens the file at once (Create truncates, Append creates it when missing); throws IoError when it
    // cannot be opened.
    FileReceiveHandler(const std::filesystem::path& path, Mode mode);
    ~FileReceiveHandler() override;
    FileReceiveHandler(const FileReceiveHandler&) = delete;
    FileReceiveHandler& operator=(const FileReceiveHandler&) = delete;

    bool ReceiveData(const char* data, std::size_t length) override;
    // Whole network reads: a file does not care where the pieces split.
    std::size_t MaxChunkSize() const override { return 1024 * 1024; }
    // Flushes and closes the file; everything written so far is on disk afterwards.
    void Close() override;

    const std::filesystem::path& Path() const { return path; }

  private:
    std::filesystem::path path;
    std::FILE* file = nullptr;
};

}  // namespace engine
