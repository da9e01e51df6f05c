#include "browse/explore_open.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "shell/os_error_text.h"
#include "shell/status.h"
#include "shell/texts.h"

namespace bvd {
namespace {

// Never shown: a cancel ends the stream with this and the outcome is Cancelled.
constexpr const char* CANCELLED_TEXT = "cancelled";

// The container as the stream reads it, counted for the progress bar once its total is shown; a
// cancel stops the next read.
class WatchedReader final : public ByteReader {
public:
    WatchedReader(FileReader& file, TaskControl& control) : file_(file), control_(control) {}
    // From here the bar shows bytes read of `total` (0: unknown, a moving bar).
    void show_total(std::uint64_t total) {
        total_ = total;
        control_.set_total(total_);
    }
    Result<std::size_t, VaultError> read(std::span<std::uint8_t> out) override {
        if (control_.cancelled()) {
            cancelled = true;
            return fail(VaultError::io(CANCELLED_TEXT));
        }
        auto got = file_.read(out);
        if (got) {
            done_ += *got;
            // A file that grew while read (or a FIFO, of size 0) has no total to show against.
            if (total_ > 0 && done_ > total_) show_total(0);
            control_.set_done(done_);
        }
        return got;
    }
    bool cancelled = false;

private:
    FileReader& file_;
    std::uint64_t total_ = 0;
    std::uint64_t done_ = 0;
    TaskControl& control_;
};

// Keeps the first `limit` verified bytes and hands them over as soon as it has them all (moved:
// a text becomes the preview without a copy); the rest of the stream only authenticates.
class PreviewKeeper final : public ByteWriter {
public:
    PreviewKeeper(std::uint64_t limit, std::function<void(std::string&&)> ready)
        : limit_(limit), ready_(std::move(ready)) {}
    Result<void, VaultError> write(std::span<const std::uint8_t> bytes) override {
        if (handed_) return {};
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(limit_ - kept.size(), bytes.size()));
        kept.append(reinterpret_cast<const char*>(bytes.data()), take);
        if (kept.size() == limit_) hand();
        return {};
    }
    Result<void, VaultError> flush() override { return {}; }
    // The whole stream was shorter than the limit: what there is, is the preview's.
    void hand() {
        if (handed_) return;
        handed_ = true;
        ready_(std::move(kept));
        std::string().swap(kept);
    }
    std::string kept;

private:
    std::uint64_t limit_;
    std::function<void(std::string&&)> ready_;
    bool handed_ = false;
};

// The safe writer, remembering whether a failure was the destination's own.
class DestinationWriter final : public ByteWriter {
public:
    explicit DestinationWriter(SafeFileWriter& out) : out_(out) {}
    Result<void, VaultError> write(std::span<const std::uint8_t> bytes) override { return note(out_.write(bytes)); }
    Result<void, VaultError> flush() override { return note(out_.flush()); }
    bool failed = false;

private:
    Result<void, VaultError> note(Result<void, VaultError> r) {
        if (!r) failed = true;
        return r;
    }
    SafeFileWriter& out_;
};

std::uint64_t size_of(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

// The preview of the kept bytes, made on the worker.
PreparedPreview preview_of(const PreviewKind& kind, std::string&& kept, int max_side) {
    if (kind.is_text()) return {make_text_preview(std::move(kept)), "explore-prev"};
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(kept.data()), kept.size());
    return prepare_preview(kind, "explore-prev", bytes, max_side);
}

OpenOutcome open_body(OpenInputs& inputs, TaskControl& control, OpenReport& report) {
    auto file = FileReader::open(inputs.container);
    if (!file) return open_failed_message(file.error());
    WatchedReader reader(*file, control);
    auto opened = open_container(reader, inputs.passphrase.bytes());
    inputs.passphrase.clear();
    if (reader.cancelled) return Cancelled{};
    if (!opened) return user_message(opened.error().display());
    const std::uint64_t total = size_of(inputs.container);
    reader.show_total(total);
    report.unlocked.store(true);

    const std::string& name = opened->header.original_name;
    const PreviewKind kind = classify_preview(name);
    const std::uint64_t limit = preview_byte_limit(kind);
    // The decrypted content is never larger than the container that holds it. A picture's bytes
    // (up to IMAGE_DECODE_BYTE_LIMIT) are weighed against what the system has free; a text's
    // 512 KiB is held like any small buffer (failing to get it still says EXPLORE_TOO_LARGE).
    const std::uint64_t kept_at_most = total > 0 ? std::min(limit, total) : limit;
    const std::uint64_t room = inputs.memory_room ? *inputs.memory_room : kind.is_image() ? available_memory() : UINT64_MAX;
    if (kept_at_most > room) return std::string(texts::EXPLORE_TOO_LARGE);

    PreviewKeeper keeper(limit, [&](std::string&& kept) {
        report.preview.put(OpenPreview{name, preview_of(kind, std::move(kept), inputs.max_texture_side)});
    });
    // One block where the size is known; a stream of unknown length (a FIFO) grows as it comes.
    if (total > 0) keeper.kept.reserve(static_cast<std::size_t>(kept_at_most));
    if (limit == 0) keeper.hand();  // nothing of the content is shown
    auto streamed = decrypt_stream_to_writer(opened->key, opened->prefix, reader, keeper);
    if (reader.cancelled) return Cancelled{};
    if (!streamed) return user_message(streamed.error().display());
    keeper.hand();
    return OpenSucceeded{name, StreamKey{std::move(opened->key), opened->prefix}};
}

SaveOutcome save_body(SaveInputs& inputs, const StreamKey& key, TaskControl& control) {
    auto file = FileReader::open(inputs.container);
    if (!file) return open_failed_message(file.error());
    WatchedReader reader(*file, control);
    reader.show_total(size_of(inputs.container));
    auto header = read_file_header(reader);
    if (reader.cancelled) return Cancelled{};
    if (!header) return user_message(header.error().display());

    SafeFileWriter& out = inputs.output;
    DestinationWriter writer(out);
    auto streamed = decrypt_stream_to_writer(key.key, key.prefix, reader, writer);
    // Dropping the writer uncommitted leaves the destination exactly as it was.
    if (reader.cancelled) return Cancelled{};
    if (!streamed) {
        return writer.failed ? save_failed_message(streamed.error()) : user_message(streamed.error().display());
    }
    if (control.cancelled()) return Cancelled{};
    if (auto committed = out.commit(); !committed) return save_failed_message(committed.error());
    return Saved{inputs.destination};
}

}  // namespace

OpenOutcome open_container_streamed(OpenInputs inputs, TaskControl& control, OpenReport& report) {
    try {
        return open_body(inputs, control, report);
    } catch (const std::bad_alloc&) {
        return std::string(texts::EXPLORE_TOO_LARGE);
    } catch (const std::length_error&) {
        return std::string(texts::EXPLORE_TOO_LARGE);
    }
}

SaveOutcome save_container_streamed(SaveInputs& inputs, const StreamKey& key, TaskControl& control) {
    try {
        return save_body(inputs, key, control);
    } catch (const std::bad_alloc&) {
        return save_failed_message(VaultError::io_errno(ENOMEM));
    }
}

}  // namespace bvd
