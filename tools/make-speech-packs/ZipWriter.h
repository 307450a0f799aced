// ZipWriter: writes a zip archive whose bytes depend only on its entries: entries in the order added,
// deflated at one level, with one fixed time stamp and plain file permissions. The archive appears
// under its name only when complete.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace velunora::tools {

class ZipWriter {
  public:
    // Starts an archive that Close() moves to path; throws std::runtime_error when it cannot.
    explicit ZipWriter(std::filesystem::path path);
    // Abandons an archive that was not closed.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // A file's content, streamed from disk when the archive is written.
    void AddFile(const std::string& name, const std::filesystem::path& source);
    void AddText(const std::string& name, std::string content);
    // A directory entry ("name/").
    void AddDirectory(const std::string& name);
    // Writes the archive and moves it into place.
    void Close();

  private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace velunora::tools
