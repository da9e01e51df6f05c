#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/platform.h"

namespace bvd {

struct FsTree {
    std::set<std::filesystem::path> expanded;
};

// The working directory and all its ancestors up to "/" open; empty if it cannot be read.
FsTree seeded_fs_tree();

}  // namespace bvd
