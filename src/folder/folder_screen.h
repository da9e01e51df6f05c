#pragma once

#include <filesystem>
#include <optional>

#include <bvd/vault.h>

#include "platform/platform.h"
#include "shell/secret_text.h"
#include "shell/status.h"

namespace bvd {

struct FolderScreen {
    explicit FolderScreen(Platform& platform) : platform(platform) {}

    // The selection and unlock screen (while no vault is open).
    void show_unlock_screen();
    // The tree beside the preview column (once a vault is open).
    void show_browser();

    Platform& platform;
    std::optional<std::filesystem::path> chosen;
    SecretText passphrase;
    std::optional<Vault> vault;
    OpStatus status;
};

}  // namespace bvd
