// Placeholder until the explore view lands.
#include "browse/explore_screen.h"

namespace bvd {

void ExploreScreen::pick_container(const std::filesystem::path& path) { selected = path; }
std::optional<std::filesystem::path> show_explore_view(ExploreScreen&, FsTree&) { return std::nullopt; }

}  // namespace bvd
