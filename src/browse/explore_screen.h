#pragma once

#include <filesystem>
#include <optional>

#include "browse/fs_tree.h"
#include "platform/platform.h"
#include "shell/secret_text.h"
#include "shell/status.h"

namespace bvd {

struct ExploreScreen {
    explicit ExploreScreen(Platform& platform) : platform(platform) {}

    void pick_container(const std::filesystem::path& path);

    Platform& platform;
    std::optional<std::filesystem::path> selected;
    SecretText passphrase;
    OpStatus status;
};

// Draws the tree and the explore pane; returns the container picked in the tree this frame.
std::optional<std::filesystem::path> show_explore_view(ExploreScreen& explore, FsTree& tree);

}  // namespace bvd
