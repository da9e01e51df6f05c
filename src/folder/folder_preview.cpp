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

void FolderScreen::load_preview(const FileClick& click) try {
    const PreviewKind kind = classify_preview(click.name);
    auto read_preview = [&](std::uint64_t limit, auto make) -> PreviewContent {
        auto bytes = read_file_prefix(vault ? &*vault : nullptr, click.ino, click.size, limit);
        if (!bytes) return PreviewContent{PreviewContent::Message{std::string(MESSAGE_READ_FAILED)}};
        return make(*bytes);
    };

    PreviewContent preview;
    if (kind.is_image()) {
        preview = read_preview(IMAGE_READ_LIMIT, [&](const std::vector<std::uint8_t>& bytes) {
            return make_image_preview(platform, "prev-" + std::to_string(click.ino), bytes);
        });
    } else if (kind.is_text()) {
        preview = read_preview(TEXT_PREVIEW_LIMIT,
                               [](const std::vector<std::uint8_t>& bytes) { return make_text_preview(bytes); });
    } else {
        preview = unsupported_preview(kind.extension);  // nothing is read
    }
    // Replacing the selection releases the previous preview (and its texture).
    selected = SelectedFile{std::move(preview), click.name, click.ino, click.size};
} catch (...) {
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
