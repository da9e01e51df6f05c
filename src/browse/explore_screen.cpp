#include "browse/explore_screen.h"

#include <unistd.h>

#include <fstream>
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
namespace {

constexpr const char* TOO_LARGE = texts::EXPLORE_TOO_LARGE;

PreviewContent preview_for(const std::string& original_name, std::span<const std::uint8_t> plaintext,
                           Platform& platform) {
    const PreviewKind kind = classify_preview(original_name);
    if (kind.is_image()) return make_image_preview(platform, "explore-prev", plaintext);
    if (kind.is_text()) return make_text_preview(plaintext);
    return unsupported_preview(kind.extension);
}

// The decrypted content is never larger than the container that holds it.
bool fits_in_memory(std::uint64_t container_size) {
    const auto room = memory_for_content();
    return !room || container_size <= *room;
}

// Open, header, unlock, prefix, stream. The key is wiped and the file closed on return, whatever
// the outcome; a failure is the Spanish sentence for it.
std::variant<DecryptedFile, std::string> decrypt_into_memory(const std::filesystem::path& container,
                                                             std::span<const std::uint8_t> passphrase) {
    auto reader = FileReader::open(container);
    if (!reader) return open_failed_message(reader.error());
    auto opened = open_container(*reader, passphrase);
    if (!opened) return user_message(opened.error().display());

    // A container bigger than the free memory would end the program part-way through; say so instead.
    std::error_code size_error;
    const std::uint64_t size = std::filesystem::file_size(container, size_error);
    if (!size_error && !fits_in_memory(size)) return std::string(TOO_LARGE);
    DecryptedFile file{{}, opened->header.original_name};
    try {
        // One block of the container's size: no doubling growth (and its twice-the-size peak).
        if (!size_error) file.plaintext.reserve(size);
        auto decrypted = decrypt_stream_to_memory(opened->key, opened->prefix, *reader, file.plaintext);
        if (!decrypted) return user_message(decrypted.error().display());
    } catch (const std::bad_alloc&) {
        return std::string(TOO_LARGE);
    } catch (const std::length_error&) {
        return std::string(TOO_LARGE);
    }
    return file;
}

}  // namespace

std::optional<std::uint64_t> memory_for_content() {
    // Linux counts reclaimable cache as available; take that figure when it exists.
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    while (meminfo >> key >> kib >> unit)
        if (key == "MemAvailable:") return kib * 1024;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

void ExploreScreen::pick_container(const std::filesystem::path& path) {
    selected = path;
    opened.reset();
    status = OpStatus::none();
}

void ExploreScreen::open_selected() try {
    if (!selected) return;
    auto outcome = decrypt_into_memory(*selected, passphrase.bytes());
    if (auto* failure = std::get_if<std::string>(&outcome)) {
        status = OpStatus::failed(std::move(*failure));
        return;
    }
    auto& file = std::get<DecryptedFile>(outcome);
    PreviewContent preview = preview_for(file.original_name, file.plaintext, platform);
    opened = OpenedContainer{std::move(file.original_name), std::move(file.plaintext), std::move(preview)};
    passphrase.clear();
    status = OpStatus::none();
    platform.play_chime();
} catch (...) {
    fail_from_escape(status);
}

void ExploreScreen::extract_opened() try {
    if (!opened || save_dialog.waiting()) return;
    save_dialog.start(platform, DialogRequest::save_file(proposed_save_name(opened->original_name, texts::DECRYPTED_SAVE_NAME)));
    take_dialog_answers();
} catch (...) {
    fail_from_escape(status);
}

void ExploreScreen::take_dialog_answers() {
    if (auto answer = save_dialog.take(); answer && answer->path) save_opened(*answer->path);
}

void ExploreScreen::save_opened(const std::filesystem::path& destination) try {
    if (!opened) return;  // picked away meanwhile: nothing left to save
    // Renamed over the container (by any name of it), the plaintext would replace the only
    // encrypted copy.
    const OutputGuard guard = selected ? input_guard(*selected) : OutputGuard{};
    if (guard_refuses(guard, destination)) {
        status = OpStatus::failed(texts::SAVE_ONTO_CONTAINER);
        return;
    }
    // Written to a temporary file beside the destination and moved into place once complete.
    auto written = write_file_safely(destination, opened->plaintext, guard);
    if (!written) {
        status = OpStatus::failed(save_failed_message(written.error()));
        return;
    }
    status = OpStatus::saved(destination);
} catch (...) {
    fail_from_escape(status);
}

}  // namespace bvd
