// The "Un archivo" screen: one container, its passphrase, and a save dialog for the plain file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <bvd/vault.h>

#include "platform/platform.h"
#include "shell/dialog_wait.h"
#include "shell/secret_text.h"
#include "shell/status.h"
#include "shell/task.h"

namespace bvd {

// The chosen file as the file line shows it: its last component, ill-formed UTF-8 replaced by
// U+FFFD; empty when the path has no last component.
std::string display_file_name(const std::filesystem::path& path);

// A container whose header has been read and whose passphrase has unlocked it, waiting for the
// save dialog's answer. Its data key is wiped when it is dropped.
struct UnlockedContainer {
    std::filesystem::path source;
    FileReader reader;  // at the stream's first chunk
    OpenContainer container;
    std::uint64_t stream_bytes = 0;  // 0 when the file's size could not be told
};

// What each step of "Descifrar" hands back to the frame.
struct UnlockOutcome {
    std::optional<UnlockedContainer> unlocked;
    OpStatus failure;  // when not unlocked
};
struct DecryptOutcome {
    OpStatus status;
    bool cancelled = false;  // the destination is as it was; the screen shows what it showed before
};

// Checks `source` as "Descifrar" does before anything is asked: a folder and a file that is no
// container are refused, then the passphrase unlocks a slot. Runs on a worker.
UnlockOutcome unlock_container(const std::filesystem::path& source, std::span<const std::uint8_t> passphrase,
                               TaskControl& control);
// The unlocked container's stream into `destination` through the safe writer; a cancel or a failure
// leaves the destination exactly as it was, and a pipe, socket or device there is refused unopened.
// A hidden temporary is registered with `temporaries` (if given). Runs on a worker.
DecryptOutcome decrypt_unlocked(UnlockedContainer& unlocked, const std::filesystem::path& destination,
                                TaskControl& control, TemporaryNames* temporaries = nullptr);

struct SingleFileScreen {
    explicit SingleFileScreen(Platform& platform) : platform(platform) {}

    // Makes `path` the chosen container and reads the name recorded in its header (empty when the
    // header cannot be read). Clears the status. Ignored while "Descifrar" runs.
    void choose_file(const std::filesystem::path& path);

    // "Elegir archivo…": shows the open dialog; its answer goes to choose_file.
    void choose_with_dialog();
    // "Descifrar" is enabled only with a file and a passphrase, and while nothing runs.
    bool can_decrypt() const { return chosen.has_value() && !passphrase.empty() && !busy(); }
    // "Descifrar", in steps that leave the frame free: the container and the passphrase are checked
    // on a worker (a refusal ends it there, before any dialog), the save dialog asks where, and the
    // stream is decrypted on a worker. Each outcome is taken by take_outcomes().
    void decrypt();
    // The unlocked container's save dialog; its answer goes to save_to, a cancel drops the key.
    void ask_where_to_save();
    // Acts on the answer of a dialog that has closed since (take_outcomes does it first).
    void take_dialog_answers();
    void save_to(const std::filesystem::path& destination);
    // At the start of each frame: applies what a finished step handed back.
    void take_outcomes();
    // "Cancelar" (and Esc): stops the running step; a half-written file is dropped.
    void cancel();
    bool busy() const { return unlocking.active() || pending.has_value() || decrypting.active() || open_dialog.waiting(); }
    bool can_cancel() const { return decrypting.active(); }

    Platform& platform;
    // The window's registry of hidden temporary files, given to every save (removed on close).
    std::shared_ptr<TemporaryNames> temporaries;
    OpStatus status;
    std::optional<std::filesystem::path> chosen;
    std::string original_name;
    SecretText passphrase;
    bool dragging = false;  // files hover the window: the file line invites the drop

    DialogWait open_dialog;
    DialogWait save_dialog;
    Task<UnlockOutcome> unlocking;
    std::optional<UnlockedContainer> pending;  // unlocked, its save dialog not yet answered
    Task<DecryptOutcome> decrypting;
};

// The screen's one door: takes finished outcomes, then lays the card out and handles its clicks
// (single_file_view.cpp).
void show_single_file_screen(SingleFileScreen& screen);

}  // namespace bvd
