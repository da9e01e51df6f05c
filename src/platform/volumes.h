#pragma once

#include <filesystem>
#include <vector>

namespace bvd::platform {

// The folders of "/Volumes" on macOS; on Linux the mounted volumes under /media/USER,
// /run/media/USER and /mnt. Missing or unreadable places give nothing.
std::vector<std::filesystem::path> volume_folders();

}  // namespace bvd::platform
