// The selected file: its preview on every click, and its extraction to a place the user picks.
#include "folder/folder_preview.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "folder/folder_screen.h"
#include "shell/os_error_text.h"
#include "shell/save_name.h"
#include "shell/task_io.h"
#include "shell/texts.h"

namespace bvd {

namespace {

constexpr std::string_view MESSAGE_OPEN_FAILED = texts::FOLDER_FILE_OPEN_FAILED;

}  // namespace

std::string size_text(std::uint64_t size) {
    if (size < 1024) return std::to_string(size) + " B";
    static constexpr const char* UNITS[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(size);
    int divisions = 0;
    while (value >= 1024.0 && divisions < 4) {
        value /= 1024.0;
        ++divisions;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %s", value, UNITS[divisions]);
    return text;
}

std::optional<std::vector<std::uint8_t>> read_file_prefix(Vault* vault, std::uint64_t ino, std::uint64_t requested,
                                                          std::uint64_t limit) {
    if (vault == nullptr) return std::nullopt;
    MemoryWriter kept;
    PrefixWriter keep(kept, std::min(requested, limit));
    if (!stream_node(*vault, ino, requested, keep)) return std::nullopt;
    return std::move(kept.bytes);
}

namespace {

// Keeps the first bytes of a verified stream for the preview, counts them all for the progress
// bar, and stops the stream when the load is cancelled.
class WatchedPrefix final : public ByteWriter {
public:
    WatchedPrefix(std::uint64_t limit, TaskControl& control) : keep_(kept, limit), control_(control) {}
    Result<void, VaultError> write(std::span<const std::uint8_t> bytes) override {
        if (control_.cancelled()) return fail(VaultError::io("cancelled"));
        control_.add_done(bytes.size());
        return keep_.write(bytes);
    }
    Result<void, VaultError> flush() override { return keep_.flush(); }
    MemoryWriter kept;

private:
    PrefixWriter keep_;
    TaskControl& control_;
};

PreparedPreview message_preview(std::string_view text) {
    return {PreviewContent{PreviewContent::Message{std::string(text)}}, {}};
}

}  // namespace

PreparedPreview read_preview(Vault& vault, const PreviewRequest& request, TaskControl& control) {
    const FileClick& click = request.click;
    const std::uint64_t limit = std::min(click.size, preview_byte_limit(request.kind));
    if (request.kind.is_image() && limit > request.memory_room) return message_preview(MESSAGE_IMAGE_TOO_LARGE);
    control.set_total(click.size);
    try {
        WatchedPrefix keep(limit, control);
        if (!stream_node(vault, click.ino, click.size, keep)) return message_preview(MESSAGE_READ_FAILED);
        return prepare_preview(request.kind, "prev-" + std::to_string(click.ino), keep.kept.bytes,
                               request.max_texture_side);
    } catch (const std::bad_alloc&) {
        return message_preview(request.kind.is_image() ? MESSAGE_IMAGE_TOO_LARGE : MESSAGE_READ_FAILED);
    }
}

void FolderScreen::load_preview(const FileClick& click) try {
    // Another click while a preview loads replaces it; while the store is in use otherwise (an
    // extraction), the click is dropped rather than replayed later.
    if (previewing.active()) previewing.stop();
    if (busy() || !vault) return;
    const PreviewKind kind = classify_preview(click.name);
    if (kind.is_unsupported()) {
        // Nothing is read. Replacing the selection releases the previous preview (and its texture).
        selected = SelectedFile{unsupported_preview(kind.extension), click.name, click.ino, click.size};
        return;
    }
    selected = SelectedFile{PreviewContent{PreviewContent::Message{}}, click.name, click.ino, click.size, true};
    PreviewRequest request{click, kind, platform.max_texture_size(), available_memory()};
    Vault* store = &*vault;
    previewing.start([store, request = std::move(request)](TaskControl& control) {
        return read_preview(*store, request, control);
    });
} catch (...) {
    fail_from_escape(status);
}

void FolderScreen::take_preview() try {
    auto prepared = previewing.take();
    if (!prepared || !selected || !selected->loading) return;
    selected->preview = finish_preview(platform, std::move(*prepared));
    selected->loading = false;
} catch (...) {
    if (selected && selected->loading) {
        selected->preview = PreviewContent{PreviewContent::Message{std::string(MESSAGE_READ_FAILED)}};
        selected->loading = false;
    }
    fail_from_escape(status);
}

namespace {

// The check before the save dialog: the whole file decrypts; within the budget its verified
// plaintext is kept and saved as it is (the recorded size bounds what is kept, whatever the blob
// holds); past it, the check keeps nothing, so that any size fits in memory.
ExtractCheckOutcome check_for_extraction(Vault& vault, std::uint64_t ino, std::uint64_t size, bool in_memory,
                                         TaskControl& control) {
    control.set_total(size);
    MemoryWriter verified;
    PrefixWriter keep(verified, in_memory ? size : 0);
    TaskWriter counted(keep, control);
    const bool streamed = static_cast<bool>(stream_node(vault, ino, size, counted));
    if (control.cancelled()) return {};
    if (!streamed) return {false, std::nullopt, OpStatus::failed(std::string(MESSAGE_OPEN_FAILED))};
    ExtractCheckOutcome outcome{true, std::nullopt, {}};
    if (in_memory) outcome.kept = std::move(verified.bytes);
    return outcome;
}

OpStatus destination_failure(const FsError& why) { return OpStatus::failed(save_failed_message(why)); }

// The file decrypted a second time on its way to the destination, through the safe writer: a
// failure or a cancel leaves nothing partial behind and an existing file as it was.
ExtractSaveOutcome stream_to_destination(Vault& vault, std::uint64_t ino, std::uint64_t size,
                                         const std::filesystem::path& destination, SafeFileWriter& writer,
                                         TaskControl& control) {
    control.set_total(size);
    TaskWriter counted(writer, control);
    auto streamed = stream_node(vault, ino, size, counted);
    if (control.cancelled()) return {OpStatus::none(), true};
    if (!streamed) {
        return {counted.out_failed() ? destination_failure(streamed.error())
                                     : OpStatus::failed(std::string(MESSAGE_OPEN_FAILED))};
    }
    if (auto committed = writer.commit(); !committed) return {OpStatus::failed(save_failed_message(committed.error()))};
    return {OpStatus::saved(destination)};
}

// The verified bytes kept from the check, written whole and put in place.
ExtractSaveOutcome save_kept(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& destination,
                             SafeFileWriter& writer, TaskControl& control) {
    control.set_total(bytes.size());
    auto saved = writer.write(bytes);
    if (saved) saved = writer.commit();
    control.set_done(bytes.size());
    return ExtractSaveOutcome{saved ? OpStatus::saved(destination) : OpStatus::failed(save_failed_message(saved.error()))};
}

}  // namespace

void FolderScreen::extract_selected() try {
    if (!selected || !vault || busy()) return;
    extract_ino = selected->ino;
    extract_size = selected->size;
    extract_name = selected->name;
    const bool in_memory = extract_size <= extract_memory_budget;
    // A file that does not decrypt never shows the save panel.
    checking.start([store = &*vault, ino = extract_ino, size = extract_size, in_memory](TaskControl& control) {
        return check_for_extraction(*store, ino, size, in_memory, control);
    });
} catch (...) {
    fail_from_escape(status);
}

void FolderScreen::ask_where_to_extract() {
    if (!extract_pending || save_dialog.waiting()) return;
    save_dialog.start(platform, DialogRequest::save_file(proposed_save_name(extract_name, EXTRACTED_SAVE_NAME)));
    take_dialog_answers();
}

void FolderScreen::extract_to(const std::filesystem::path& destination) try {
    if (!extract_pending || !vault) return;
    extract_pending = false;
    std::optional<std::vector<std::uint8_t>> kept = std::move(extract_kept);
    extract_kept.reset();
    // The writer refuses a file of the store (by any name of it) and any destination it cannot
    // write at once, on the frame; the file is written off it.
    auto output = SafeFileWriter::create(destination, store_guard(*vault), Replace::FilesOnly, temporaries.get());
    if (!output) {
        status = OpStatus::failed(save_failed_message(output.error()));
        return;
    }
    if (kept) {
        saving.start([bytes = std::move(*kept), destination, writer = std::move(*output)](TaskControl& control) mutable {
            return save_kept(bytes, destination, writer, control);
        });
        return;
    }
    saving.start([store = &*vault, ino = extract_ino, size = extract_size, destination,
                  writer = std::move(*output)](TaskControl& control) mutable {
        return stream_to_destination(*store, ino, size, destination, writer, control);
    });
} catch (...) {
    fail_from_escape(status);
}

void FolderScreen::take_extract_outcomes() {
    if (auto outcome = checking.take()) {
        if (outcome->verified) {
            extract_pending = true;
            extract_kept = std::move(outcome->kept);
            ask_where_to_extract();
        } else if (outcome->failure.kind != OpStatus::Kind::None) {
            status = std::move(outcome->failure);
        }
    }
    if (auto outcome = saving.take()) {
        if (!outcome->cancelled) status = std::move(outcome->status);
    }
}

}  // namespace bvd
