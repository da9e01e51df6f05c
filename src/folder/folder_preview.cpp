// The selected file: its preview on every click, and its extraction to a place the user picks.
#include "folder/folder_preview.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "folder/folder_screen.h"
#include "shell/os_error_text.h"
#include "shell/save_name.h"
#include "shell/texts.h"

namespace bvd {

namespace {

constexpr std::string_view MESSAGE_OPEN_FAILED = texts::FOLDER_FILE_OPEN_FAILED;
constexpr std::string_view MESSAGE_DESTINATION_IN_STORE = texts::FOLDER_DESTINATION_IN_STORE;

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

void FolderScreen::extract_selected() try {
    if (!selected || !vault || save_dialog.waiting()) return;
    const std::uint64_t ino = selected->ino;
    const std::uint64_t size = selected->size;

    // A file that does not decrypt never shows the save panel. Within the budget the verified
    // plaintext is kept and saved as it is (the recorded size bounds what is kept, whatever the blob
    // holds); past it, the check keeps nothing, so that any size fits in memory, and the file is
    // decrypted again on its way to the destination.
    const bool in_memory = size <= extract_memory_budget;
    MemoryWriter verified;
    PrefixWriter keep(verified, in_memory ? size : 0);
    if (!stream_node(*vault, ino, size, keep)) {
        status = OpStatus::failed(std::string(MESSAGE_OPEN_FAILED));
        return;
    }

    pending_extraction = PendingExtraction{selected->name, ino, size, in_memory, std::move(verified.bytes)};
    save_dialog.start(platform, DialogRequest::save_file(proposed_save_name(selected->name, EXTRACTED_SAVE_NAME)));
    take_dialog_answers();
} catch (...) {
    fail_from_escape(status);
}

void FolderScreen::save_extraction(PendingExtraction extraction, const std::filesystem::path& destination) try {
    if (!vault) return;
    // Checked here for the screen's own sentence, and again by the writer on the file it really
    // replaces, as the streamed path does.
    const OutputGuard guard = store_guard(*vault);
    if (guard_refuses(guard, destination)) {
        status = OpStatus::failed(std::string(SAVE_FAILED_PREFIX) + std::string(MESSAGE_DESTINATION_IN_STORE));
        return;
    }

    if (extraction.in_memory) {
        auto saved = write_file_safely(destination, extraction.verified, guard);
        status = saved ? OpStatus::saved(destination)
                       : OpStatus::failed(save_failed_message(saved.error()));
        return;
    }

    // A failure leaves nothing partial behind; the library says whether the reading or the saving failed.
    auto extracted = extract_node(*vault, extraction.ino, extraction.size, destination);
    if (!extracted) {
        const FsError& why = extracted.error().error;
        status = extracted.error().side == FailedSide::Destination
                     ? OpStatus::failed(save_failed_message(why.kind == FsErrorKind::Inner ? why.inner
                                                                                          : VaultError::io(why.display())))
                     : OpStatus::failed(std::string(MESSAGE_OPEN_FAILED));
        return;
    }
    status = OpStatus::saved(destination);
} catch (...) {
    fail_from_escape(status);
}

}  // namespace bvd
