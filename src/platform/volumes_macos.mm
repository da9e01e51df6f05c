// Mounted volumes on macOS: the folders of /Volumes, in listing order, symbolic links followed
// (the start-up disk appears there as a link to "/").
#include <system_error>

#include "platform/volumes.h"

namespace bvd::platform {

std::vector<std::filesystem::path> volume_folders_under(const std::filesystem::path& root, const std::string&) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    std::filesystem::directory_iterator it(root / "Volumes", error);
    if (error) return found;
    for (const auto end = std::filesystem::directory_iterator(); it != end; it.increment(error)) {
        if (error) break;
        std::error_code type_error;
        if (it->is_directory(type_error) && !type_error) found.push_back(it->path());
    }
    return found;
}

std::vector<std::filesystem::path> volume_folders() { return volume_folders_under("/", {}); }

}  // namespace bvd::platform
