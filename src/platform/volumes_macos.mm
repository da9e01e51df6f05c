// Mounted volumes on macOS: the folders of /Volumes, in listing order, symbolic links followed,
// without hidden names or the start-up disk (there as a link to "/"; the tree shows "/" already).
#include "platform/volumes.h"

namespace bvd::platform {

std::vector<std::filesystem::path> volume_folders_under(const std::filesystem::path& root, const std::string&) {
    return volumes_in(root / "Volumes", root);
}

std::vector<std::filesystem::path> volume_folders() { return volume_folders_under("/", {}); }

}  // namespace bvd::platform
