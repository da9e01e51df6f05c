// State and actions of the "Un archivo" screen; its drawing is in single_file_view.cpp.
#include "browse/single_file_screen.h"

#include <cstring>
#include <system_error>

#include "shell/os_error_text.h"
#include "shell/save_name.h"
#include "shell/task_io.h"
#include "shell/texts.h"
#include "shell/unicode_text.h"

namespace bvd {

namespace {

// The header's own refusal of a file that is no container, as the library words it.
constexpr std::string_view NOT_A_CONTAINER_TEXT = "not a Brimvolder container";

UnlockOutcome refused(std::string message) { return UnlockOutcome{std::nullopt, OpStatus::failed(std::move(message))}; }

OpStatus decrypt_failure(const VaultError& error) {
    // The library refused to write over the container: the same words as on the start screen.
    if (error.kind == VaultErrorKind::Io && error.refusal == Refusal::OutputIsInput) {
        return OpStatus::failed(texts::SAVE_ONTO_CONTAINER);
    }
    // A pipe, socket or device chosen as the destination: refused in the words every screen uses.
    if (error.kind == VaultErrorKind::Io && error.refusal == Refusal::NotAFile) {
        return OpStatus::failed(save_failed_message(error));
    }
    return OpStatus::failed(user_message(error.display()));
}

}  // namespace

std::string display_file_name(const std::filesystem::path& path) {
    std::filesystem::path last;
    for (const auto& part : path) {
        if (part.empty() || part == ".") continue;  // "a/b/" and "a/b/." still name "b"
        last = part;
    }
    if (last.empty() || last == ".." || last == last.root_path()) return {};
    return lossy_utf8(last.native());
}

UnlockOutcome unlock_container(const std::filesystem::path& source, std::span<const std::uint8_t> passphrase,
                               TaskControl& control) {
    std::error_code error;
    if (std::filesystem::is_directory(source, error)) return refused(texts::SINGLE_IS_FOLDER);
    auto reader = FileReader::open(source);
    if (!reader) return refused(user_message(reader.error().display()));
    TaskReader counted(*reader);
    auto header = read_file_header(counted);
    if (!header) {
        const VaultError& why = header.error();
        if (why.kind == VaultErrorKind::Format && why.detail.find(NOT_A_CONTAINER_TEXT) != std::string::npos) {
            return refused(texts::SINGLE_NOT_CONTAINER);
        }
        return refused(user_message(why.display()));
    }
    const std::uint64_t header_bytes = counted.count();
    // Argon2id cannot be stopped half-way; a cancel is honoured once it returns.
    auto key = unlock_data_key(header->slots, passphrase);
    if (!key) return refused(user_message(key.error().display()));
    auto prefix = decode_nonce_prefix(header->nonce_prefix_b64);
    if (!prefix) return refused(user_message(prefix.error().display()));
    if (control.cancelled()) return {};

    const std::uint64_t size = std::filesystem::file_size(source, error);
    UnlockedContainer unlocked{source, std::move(*reader), OpenContainer{std::move(*header), std::move(*key), *prefix},
                               !error && size > header_bytes ? size - header_bytes : 0};
    return UnlockOutcome{std::move(unlocked), {}};
}

DecryptOutcome decrypt_unlocked(UnlockedContainer& unlocked, const std::filesystem::path& destination,
                                TaskControl& control, TemporaryNames* temporaries) {
    control.set_total(unlocked.stream_bytes);
    // The plaintext goes to a temporary file beside the destination, put in place only once every
    // chunk has verified; dropped uncommitted (a failure, a cancel) it leaves the destination as it was.
    auto writer = SafeFileWriter::create(destination, input_guard(unlocked.source), Replace::FilesOnly, temporaries);
    if (!writer) return {decrypt_failure(writer.error())};
    TaskReader counted(unlocked.reader, &control);
    auto done = decrypt_stream_to_writer(unlocked.container.key, unlocked.container.prefix, counted, *writer);
    if (control.cancelled()) return {OpStatus::none(), true};
    if (!done) return {decrypt_failure(done.error())};
    if (auto committed = writer->commit(); !committed) return {decrypt_failure(committed.error())};
    return {OpStatus::saved(destination)};
}

void SingleFileScreen::choose_file(const std::filesystem::path& path) try {
    if (busy()) return;  // a drop meant for the running decryption is not taken later
    std::string name;
    if (auto reader = FileReader::open(path)) {
        if (auto header = read_file_header(*reader)) name = std::move(header->original_name);
    }
    original_name = std::move(name);
    chosen = path;
    status = OpStatus::none();
} catch (...) {
    fail_from_escape(status);
}

void SingleFileScreen::choose_with_dialog() try {
    if (busy()) return;
    // The click that opened it completed on the button's release, so no widget is left active
    // behind the dialog; the window takes no input until it has closed.
    open_dialog.start(platform, DialogRequest::open_file(texts::OPEN_DIALOG_TITLE, "bvd"));
    take_dialog_answers();
} catch (...) {
    fail_from_escape(status);
}

void SingleFileScreen::decrypt() try {
    if (!can_decrypt()) return;
    // The worker gets its own copy of the passphrase: the field keeps its text until the file is saved.
    SecretBytes secret(passphrase.size());
    if (!passphrase.empty()) std::memcpy(secret.data(), passphrase.bytes().data(), passphrase.size());
    unlocking.start([source = *chosen, secret = std::move(secret)](TaskControl& control) {
        return unlock_container(source, secret.bytes(), control);
    });
} catch (...) {
    fail_from_escape(status);
}

void SingleFileScreen::ask_where_to_save() {
    if (!pending || save_dialog.waiting()) return;
    save_dialog.start(platform, DialogRequest::save_file(proposed_save_name(original_name, texts::DECRYPTED_SAVE_NAME)));
    take_dialog_answers();
}

void SingleFileScreen::take_dialog_answers() {
    if (auto answer = open_dialog.take(); answer && answer->path) choose_file(*answer->path);
    if (auto answer = save_dialog.take()) {
        if (answer->path) {
            save_to(*answer->path);
        } else {
            pending.reset();  // cancelled: nothing changes, the key is wiped
        }
    }
}

void SingleFileScreen::save_to(const std::filesystem::path& destination) try {
    if (!pending || decrypting.active()) return;
    UnlockedContainer unlocked = std::move(*pending);
    pending.reset();
    decrypting.start([unlocked = std::move(unlocked), destination, names = temporaries](TaskControl& control) mutable {
        return decrypt_unlocked(unlocked, destination, control, names.get());
    });
} catch (...) {
    pending.reset();
    fail_from_escape(status);
}

void SingleFileScreen::take_outcomes() try {
    take_dialog_answers();
    if (auto outcome = unlocking.take()) {
        if (outcome->unlocked) {
            pending = std::move(outcome->unlocked);
            ask_where_to_save();
        } else if (outcome->failure.kind != OpStatus::Kind::None) {
            status = std::move(outcome->failure);
        }
    }
    if (auto outcome = decrypting.take()) {
        if (outcome->cancelled) return;
        status = std::move(outcome->status);
        if (status.kind == OpStatus::Kind::Saved) {
            passphrase.clear();
            platform.play_chime();
        }
    }
} catch (...) {
    pending.reset();
    fail_from_escape(status);
}

void SingleFileScreen::cancel() {
    unlocking.cancel();
    decrypting.cancel();
}

}  // namespace bvd
