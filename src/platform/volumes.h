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

// The sub-folders of `folder` to show as volumes (macOS's rule for /Volumes): listing order, symbolic
// links followed, hidden names left out, and so is any entry that is `system_root` under another
// name (the start-up disk). Unreadable entries are skipped; an unreadable folder gives nothing.
std::vector<std::filesystem::path> volumes_in(const std::filesystem::path& folder,
                                              const std::filesystem::path& system_root);

}  // namespace bvd::platform
