// The "Un archivo" screen: one container, its passphrase, and a save dialog for the plain file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "shell/dialog_wait.h"
#include "shell/secret_text.h"
#include "shell/status.h"

namespace bvd {

// The chosen file as the file line shows it: its last component, ill-formed UTF-8 replaced by
// U+FFFD; empty when the path has no last component.
std::string display_file_name(const std::filesystem::path& path);

struct SingleFileScreen {
    explicit SingleFileScreen(Platform& platform) : platform(platform) {}

    // Makes `path` the chosen container and reads the name recorded in its header (empty when the
    // header cannot be read: a bad file is reported only when decryption is tried). Clears the status.
    void choose_file(const std::filesystem::path& path);
    // Lays the screen out and handles its clicks (single_file_view.cpp); `dragging` is true while
    // files hover the window.
    void show_single_file(bool dragging);

    // "Elegir archivo…": shows the open dialog; its answer goes to choose_file.
    void choose_with_dialog();
    // "Descifrar" is enabled only with a file and a passphrase.
    bool can_decrypt() const { return chosen.has_value() && !passphrase.empty(); }
    // "Descifrar": shows the save dialog; its answer starts the decryption straight into the chosen
    // path.
    void decrypt();
    // First thing in each frame: acts on the answer of a dialog that has closed since.
    void take_dialog_answers();

    Platform& platform;
    OpStatus status;
    std::optional<std::filesystem::path> chosen;
    std::string original_name;
    SecretText passphrase;

    DialogWait open_dialog;
    DialogWait save_dialog;
    std::filesystem::path save_source;  // the container the save dialog was asked for

private:
    void decrypt_to(const std::filesystem::path& source, const std::filesystem::path& destination);
};

}  // namespace bvd
