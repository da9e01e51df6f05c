// Which entries of a mount folder are volumes to show. Compiled on every system, so the rule
// macOS uses for /Volumes is tested wherever the tests run.
#include <system_error>

#include "platform/volumes.h"

namespace bvd::platform {

std::vector<std::filesystem::path> volumes_in(const std::filesystem::path& folder,
                                              const std::filesystem::path& system_root) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return found;
    for (const auto end = std::filesystem::directory_iterator(); it != end; it.increment(error)) {
        if (error) break;
        const std::string name = it->path().filename().native();
        if (!name.empty() && name.front() == '.') continue;
        std::error_code type_error;
        if (!it->is_directory(type_error) || type_error) continue;
        // The start-up disk: already a root of its own as "/".
        std::error_code same_error;
        if (std::filesystem::equivalent(it->path(), system_root, same_error) && !same_error) continue;
        found.push_back(it->path());
    }
    return found;
}

}  // namespace bvd::platform
