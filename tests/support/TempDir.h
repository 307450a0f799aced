// A fresh directory under the system temp folder for one test, removed with all it holds afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velunora::testing {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path; }
    std::filesystem::path operator/(std::string_view name) const { return path / name; }

    // Writes content to name (folders created as needed) and returns the file's path.
    std::filesystem::path Write(std::string_view name, std::string_view content) const;
    // The whole content of a file (empty when it does not exist).
    static std::string Read(const std::filesystem::path& file);

  private:
    std::filesystem::path path;
};

}  // namespace velunora::testing
