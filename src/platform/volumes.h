#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bvd::platform {

// The folders of "/Volumes" on macOS; on Linux the mounted volumes under /media/USER,
// /run/media/USER and /mnt. Missing or unreadable places give nothing.
std::vector<std::filesystem::path> volume_folders();

// The same search below `root` in place of "/", for a given user name (tests use a temporary root).
std::vector<std::filesystem::path> volume_folders_under(const std::filesystem::path& root, const std::string& user);

}  // namespace bvd::platform
