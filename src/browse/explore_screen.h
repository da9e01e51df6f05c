// The start screen: the drives-and-folders tree on the left, and on the right the pane that opens a
// picked container into memory with its passphrase, shows its content and saves it on request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "browse/fs_tree.h"
#include "browse/preview.h"
#include "platform/platform.h"
#include "shell/dialog_wait.h"
#include "shell/secret_text.h"
#include "shell/status.h"

namespace bvd {

// A decrypted container; its parts are set and dropped together.
struct OpenedContainer {
    std::string original_name;
    std::vector<std::uint8_t> plaintext;
    PreviewContent preview;
};

struct ExploreScreen {
    explicit ExploreScreen(Platform& platform) : platform(platform) {}

    // A container clicked in the tree (also the one already selected): forget what was open.
    void pick_container(const std::filesystem::path& path);
    // "Abrir": decrypts the selected container into memory and builds its preview.
    void open_selected();
    // "Extraer": shows the save dialog; its answer saves the decrypted bytes there.
    void extract_opened();
    // First thing in each frame: acts on the answer of a dialog that has closed since.
    void take_dialog_answers();
    // The right-hand column (explore_view.cpp).
    void show_pane();

    Platform& platform;
    std::optional<std::filesystem::path> selected;
    SecretText passphrase;
    std::optional<OpenedContainer> opened;
    OpStatus status;
    DialogWait save_dialog;

private:
    void save_opened(const std::filesystem::path& destination);
};

// Draws the tree and the explore pane; returns the container picked in the tree this frame.
std::optional<std::filesystem::path> show_explore_view(ExploreScreen& explore, FsTree& tree);

// Bytes of memory the program can still take for a decrypted container (free memory where the
// system reports it, else the machine's physical memory); nothing when unknown.
std::optional<std::uint64_t> memory_for_content();

}  // namespace bvd
