/*
 * Keeps one buffered stdio stream open from construction until Close and writes each received
 * piece to it, reporting a short write through the return value.
 */
#include "engine/net/FileReceiveHandler.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/core/Errors.h"
#include "engine/core/Log.h"

namespace engine {

namespace {
// Large stdio buffer: the handler is fed 4 KB pieces and a download should not cost a syscall per piece.
constexpr std::size_t WriteBufferSize = 256 * 1024;
}  // namespace

FileReceiveHandler::FileReceiveHandler(const std::filesystem::path& path, Mode mode) : path(path) {
    file = std::fopen(path.c_str(), mode == Mode::Append ? "ab" : "wb");
    if (!file) {
        // Saved first, because building the message may itself change errno.
        int error = errno;
        std::string message = "cannot open " + path.string() + ": " + std::strerror(error);
        if (error == ENOENT) throw FileNotFound(message);
        if (error == EACCES || error == EPERM) throw AccessDenied(message);
        throw IoError(message);
    }
    // The buffer has to be set before the first write to the stream.
    std::setvbuf(file, nullptr, _IOFBF, WriteBufferSize);
}

FileReceiveHandler::~FileReceiveHandler() {
    Close();
}

bool FileReceiveHandler::ReceiveData(const char* data, std::size_t length) {
    // Data arriving after Close is refused.
    if (!file) return false;
    return std::fwrite(data, 1, length, file) == length;
}

void FileReceiveHandler::Close() {
    if (!file) return;
    // fclose writes out what is still buffered, so a full disk may show up only here.
    if (std::fclose(file) != 0)
        Log::Warning("download: closing " + path.string() + " failed: " + std::strerror(errno));
    file = nullptr;
}

}  // namespace engine
