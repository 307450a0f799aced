// A folder whose files the server publishes (model packs, tutor characters). Files are named by the
// operator's index file, never by the client, and must stay inside the folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace velunora::server {

// True for ids the app may use as a file-name stem: 1 to 64 of A-Z a-z 0-9 "_" "-".
bool IsSafeId(std::string_view id);

// The canonical path of `relative` inside `folder` when it names an existing regular file there (after
// resolving "..", symbolic links and the like); none when it is absolute, escapes or is missing.
std::optional<std::filesystem::path> ResolveInside(const std::filesystem::path& folder,
                                                   std::string_view relative);

}  // namespace velunora::server
