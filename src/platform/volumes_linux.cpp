// Mounted volumes on Linux: the folders under /media/USER and /run/media/USER (where desktops mount
// removable media) and under /mnt.
#include <pwd.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "platform/volumes.h"

namespace bvd::platform {
namespace {

// Asked once: the roots are listed every frame, and an account from a network directory can make
// each lookup slow.
const std::string& user_name() {
    static const std::string name = [] {
        const passwd* entry = getpwuid(getuid());
        return entry && entry->pw_name ? std::string(entry->pw_name) : std::string();
    }();
    return name;
}

// Sub-folders of `place` (symbolic links followed) in listing order; nothing if unreadable.
void append_folders(const std::filesystem::path& place, std::vector<std::filesystem::path>& out) {
    std::error_code error;
    std::filesystem::directory_iterator it(place, error);
    if (error) return;
    for (const auto end = std::filesystem::directory_iterator(); it != end; it.increment(error)) {
        if (error) return;
        std::error_code type_error;
        if (it->is_directory(type_error) && !type_error) out.push_back(it->path());
    }
}

}  // namespace

std::vector<std::filesystem::path> volume_folders_under(const std::filesystem::path& root, const std::string& user) {
    std::vector<std::filesystem::path> found;
    if (!user.empty()) {
        append_folders(root / "media" / user, found);
        append_folders(root / "run" / "media" / user, found);
    }
    append_folders(root / "mnt", found);
    return found;
}

std::vector<std::filesystem::path> volume_folders() { return volume_folders_under("/", user_name()); }

}  // namespace bvd::platform
