// The development SMS sender: every message becomes a new file in a spool folder, which the desktop
// app's SMS reader watches. A file appears complete or not at all (written under a hidden name, then
// renamed), so a reader never sees half a message.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

namespace velunora::server {

class SmsSpool {
  public:
    // Creates the folder (mode 0700) when it is missing; throws engine::IoError when it cannot.
    explicit SmsSpool(std::filesystem::path folder);

    // Writes the text as "sms-<unix ms>-<sequence>.txt" (mode 0600, the text and nothing else) and
    // returns its path. Names of files still being written start with "." so that readers skip them.
    // Throws engine::IoError. Any thread.
    std::filesystem::path Send(const std::string& text);

    const std::filesystem::path& Folder() const { return folder; }

  private:
    std::filesystem::path folder;
    std::atomic<unsigned> sequence{0};
};

}  // namespace velunora::server
