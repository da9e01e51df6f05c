// Showing a saved file in Finder: `open -R PATH`, started and not waited for.
#include "platform/reveal.h"

namespace bvd::platform {

std::vector<std::vector<std::string>> reveal_commands(const std::filesystem::path& path) {
    return {finder_reveal_command(path)};
}

void reveal_in_finder(const std::filesystem::path& path) { start_unwaited(finder_reveal_command(path)); }

}  // namespace bvd::platform
