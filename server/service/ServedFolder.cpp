/*
 * Checks names and paths before files are served: IsSafeId looks only at characters, ResolveInside
 * at the path the file system really resolves to.
 */
#include "server/service/ServedFolder.h"

#include <algorithm>
#include <system_error>

namespace velunora::server {

bool IsSafeId(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-';
        if (!ok) return false;
    }
    return true;
}

std::optional<std::filesystem::path> ResolveInside(const std::filesystem::path& folder,
                                                   std::string_view relative) {
    std::filesystem::path rel{relative};
    if (relative.empty() || rel.is_absolute() || rel.has_root_name()) return std::nullopt;
    std::error_code ec;
    auto root = std::filesystem::canonical(folder, ec);
    if (ec) return std::nullopt;
    auto target = std::filesystem::canonical(root / rel, ec);
    if (ec || !std::filesystem::is_regular_file(target, ec)) return std::nullopt;
    // Compares whole path components, not characters: with root /srv/packs, the target
    // /srv/packs-old/a.bin stops matching at packs-old, so rootEnd is not the end and the path is
    // refused.
    auto [rootEnd, targetIt] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    if (rootEnd != root.end() || targetIt == target.end()) return std::nullopt;
    return target;
}

}  // namespace velunora::server
