/*
 * Holds one screen's state: the picked path, the last outcome and the typed passphrase;
 * choose_file stores the path and starts no work, and platform must outlive the screen.
 */
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "shell/secret_text.h"
#include "shell/status.h"

namespace bvd {

struct SingleFileScreen {
    explicit SingleFileScreen(Platform& platform) : platform(platform) {}

    void choose_file(const std::filesystem::path& path);
    void show_single_file(bool dragging);

    Platform& platform;
    OpStatus status;
    std::optional<std::filesystem::path> chosen;
    std::string original_name;
    SecretText passphrase;
};

}  // namespace bvd
