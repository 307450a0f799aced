#include "server/service/SmsSpool.h"

#include <chrono>

#include "engine/io/Files.h"

namespace velunora::server {

SmsSpool::SmsSpool(std::filesystem::path folderPath) : folder(std::move(folderPath)) {
    engine::Files::CreateDirectories(folder, 0700);
}

std::filesystem::path SmsSpool::Send(const std::string& text) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    std::string name = "sms-" + std::to_string(ms) + "-" + std::to_string(sequence.fetch_add(1)) + ".txt";
    // Written whole under a hidden name first (its own temporary is hidden too), then given its name.
    auto hidden = folder / ("." + name);
    auto visible = folder / name;
    engine::Files::WriteAtomic(hidden, text, 0600);
    engine::Files::Move(hidden, visible);
    return visible;
}

}  // namespace velunora::server
