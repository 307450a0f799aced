// A throw-away resource root for one test: files written under a fresh temporary folder, the previous
// root restored afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine/io/Resources.h"

namespace tutor {

class TempResources {
  public:
    TempResources() : previous(engine::Resources::Root()) {
        dir = std::filesystem::temp_directory_path() /
              ("velunora-ui-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
        engine::Resources::SetRoot(dir);
    }
    ~TempResources() {
        engine::Resources::SetRoot(previous);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    TempResources(const TempResources&) = delete;
    TempResources& operator=(const TempResources&) = delete;

    // Writes text to the resource file at relative path (with its extension).
    void Write(const std::string& path, const std::string& text) const {
        std::filesystem::create_directories((dir / path).parent_path());
        std::ofstream(dir / path, std::ios::binary) << text;
    }
    void Copy(const std::string& path) const {
        std::filesystem::create_directories((dir / path).parent_path());
        std::filesystem::copy_file(previous / path, dir / path);
    }
    const std::filesystem::path& Dir() const { return dir; }

  private:
    std::filesystem::path previous;
    std::filesystem::path dir;
};

}  // namespace tutor
