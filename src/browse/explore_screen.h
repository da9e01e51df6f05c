// The start screen: the drives-and-folders tree on the left, and on the right the pane that opens a
// picked container with its passphrase, shows its content and saves it on request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browse/explore_open.h"
#include "browse/fs_tree.h"
#include "browse/preview.h"
#include "shell/task.h"
#include "platform/platform.h"
#include "shell/dialog_wait.h"
#include "shell/secret_text.h"
#include "shell/status.h"

namespace bvd {

// An opened container: only what its preview shows is kept. Present from the moment the preview's
// bytes have authenticated; `key` arrives once the whole stream has, and "Extraer" waits for it.
struct OpenedContainer {
    std::string original_name;
    PreviewContent preview;
    std::shared_ptr<const StreamKey> key;  // shared with a running save, wiped with the last owner
};

struct ExploreScreen {
    explicit ExploreScreen(Platform& platform, FsTree tree = {}) : platform(platform), tree(std::move(tree)) {}

    // A container clicked in the tree (also the one already selected): forget what was open, and
    // cancel what runs for it (an open or a save: the destination stays as it was).
    void pick_container(const std::filesystem::path& path);
    // "Abrir": starts unlocking and streaming the selected container off the frame. The preview
    // shows once its bytes have authenticated; the rest keeps verifying, and its failure replaces
    // the preview with the status. The chime and the cleared passphrase wait for the whole stream.
    void open_selected();
    // "Extraer": shows the save dialog; its answer decrypts the container again into the safe
    // writer off the frame.
    void extract_opened();
    // First thing in each frame: acts on the answer of a dialog that has closed since.
    void take_dialog_answers();
    // Takes what the running open or save handed over; called at the start of each frame.
    void take_outcomes();
    // "Cancelar": stops the running open or save (a save leaves its destination as it was).
    void cancel_task();
    bool busy() const { return opening.active() || saving.active(); }
    bool can_extract() const { return opened && opened->key && !busy(); }
    // The right-hand column (explore_view.cpp); show_explore_screen draws it beside the tree.
    void show_pane();
    void take_preview();

    Platform& platform;
    FsTree tree;  // the drives and folders on the left, with their listings
    // The window's registry of hidden temporary files, given to every save (removed on close).
    std::shared_ptr<TemporaryNames> temporaries;
    std::optional<std::filesystem::path> selected;
    SecretText passphrase;
    std::optional<OpenedContainer> opened;
    OpStatus status;
    // Bytes a preview may take; none: what the system has free (available_memory) once unlocked.
    std::optional<std::uint64_t> memory_room;
    // One task at a time: "Abrir" and "Extraer" are in their working state while either runs. A
    // pick or "Cancelar" abandons it (it stops at its next read and drops its late outcome), so a
    // slow or stuck disk never holds the frame.
    Task<OpenOutcome> opening;
    std::shared_ptr<OpenReport> opening_report;
    Task<SaveOutcome> saving;
    DialogWait save_dialog;

private:
    void save_opened(const std::filesystem::path& destination);
};

// The door of the "Explorar" tab, once a frame: takes the dialog's answer and the tasks' outcomes,
// lets Esc cancel a running open or save, then draws the tree and the pane in their panel and
// applies the container picked in the tree.
void show_explore_screen(ExploreScreen& explore);

}  // namespace bvd
