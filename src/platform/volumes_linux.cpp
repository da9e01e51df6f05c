// Placeholder until the volumes listing lands.
#include "platform/volumes.h"

namespace bvd::platform {

std::vector<std::filesystem::path> volume_folders() { return {}; }

}  // namespace bvd::platform
