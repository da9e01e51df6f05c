#pragma once

#include <filesystem>

namespace bvd::platform {

// Asks the file manager to show `path` selected. A child process with an argument list, never a
// shell; not waited for; any failure passes silently.
void reveal_in_finder(const std::filesystem::path& path);

}  // namespace bvd::platform
