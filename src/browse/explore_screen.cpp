#include "browse/explore_screen.h"

#include <new>
#include <stdexcept>
#include <system_error>
#include <variant>

#include <bvd/vault.h>

#include "shell/os_error_text.h"
#include "shell/save_name.h"
#include "shell/texts.h"
#include "shell/unicode_text.h"

namespace bvd {

void ExploreScreen::pick_container(const std::filesystem::path& path) {
    cancel_task();
    selected = path;
    opened.reset();
    status = OpStatus::none();
}

void ExploreScreen::cancel_task() {
    // A cancelled open drops what it showed; a cancelled save changes nothing.
    if (opening.active()) opened.reset();
    opening.abandon();
    opening_report.reset();
    saving.abandon();
}

void ExploreScreen::open_selected() try {
    if (!selected || busy() || passphrase.empty()) return;
    OpenInputs inputs{*selected, SecretBytes(passphrase.size()), platform.max_texture_size(), memory_room};
    std::copy(passphrase.bytes().begin(), passphrase.bytes().end(), inputs.passphrase.data());
    auto report = std::make_shared<OpenReport>();
    const bool started = opening.start([inputs = std::make_shared<OpenInputs>(std::move(inputs)), report](TaskControl& control) {
        return open_container_streamed(std::move(*inputs), control, *report);
    });
    if (started) opening_report = std::move(report);
} catch (...) {
    fail_from_escape(status);
}

void ExploreScreen::extract_opened() try {
    if (!can_extract() || save_dialog.waiting()) return;
    save_dialog.start(platform, DialogRequest::save_file(proposed_save_name(opened->original_name, texts::DECRYPTED_SAVE_NAME)));
    take_dialog_answers();
} catch (...) {
    fail_from_escape(status);
}

void ExploreScreen::take_dialog_answers() {
    if (auto answer = save_dialog.take(); answer && answer->path) save_opened(*answer->path);
}

void ExploreScreen::save_opened(const std::filesystem::path& destination) try {
    if (!can_extract() || !selected) return;  // picked away meanwhile: nothing left to save
    // Renamed over the container (by any name of it), the plaintext would replace the only
    // encrypted copy: the writer refuses that, and any destination it cannot write, at once.
    auto output = SafeFileWriter::create(destination, input_guard(*selected), Replace::FilesOnly, temporaries.get());
    if (!output) {
        status = OpStatus::failed(save_failed_message(output.error()));
        return;
    }
    // Decrypted again into a temporary file beside the destination, moved into place once whole.
    saving.start([inputs = SaveInputs{*selected, destination, std::move(*output), temporaries}, key = opened->key](
                     TaskControl& control) mutable { return save_container_streamed(inputs, *key, control); });
} catch (...) {
    fail_from_escape(status);
}

void ExploreScreen::take_preview() {
    if (auto ready = opening_report ? opening_report->preview.take() : std::nullopt)
        opened = OpenedContainer{std::move(ready->original_name), finish_preview(platform, std::move(ready->preview)), nullptr};
}

void ExploreScreen::take_outcomes() try {
    take_preview();
    if (auto outcome = opening.take()) {
        // The preview is put before the work ends: one that arrived since the look above is taken
        // now, so the outcome always applies to it.
        take_preview();
        opening_report.reset();
        if (auto* done = std::get_if<OpenSucceeded>(&*outcome)) {
            if (opened) opened->key = std::make_shared<const StreamKey>(std::move(done->key));
            passphrase.clear();
            status = OpStatus::none();
            platform.play_chime();
        } else if (auto* failure = std::get_if<std::string>(&*outcome)) {
            // A stream that fails past the preview takes the preview away: nothing unverified stays.
            opened.reset();
            status = OpStatus::failed(std::move(*failure));
        } else {
            opened.reset();
        }
    }
    if (auto outcome = saving.take()) {
        if (auto* saved = std::get_if<Saved>(&*outcome))
            status = OpStatus::saved(saved->destination);
        else if (auto* failure = std::get_if<std::string>(&*outcome))
            status = OpStatus::failed(std::move(*failure));
    }
} catch (...) {
    fail_from_escape(status);
}

}  // namespace bvd
