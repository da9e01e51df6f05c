// The work behind Explorar's "Abrir" and "Extraer", run off the frame: no toolkit, no platform
// call, nothing shared but what the report is told. "Abrir" keeps only what the preview shows (a
// text's first TEXT_PREVIEW_LIMIT bytes, a picture's bytes up to IMAGE_DECODE_BYTE_LIMIT), hands
// the preview over as soon as those bytes have authenticated, and goes on authenticating the rest
// of the stream; "Extraer" decrypts the container again into the safe writer.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <bvd/vault.h>

#include "browse/preview.h"
#include "shell/task.h"

namespace bvd {

// The preview, handed to the frame as soon as its bytes have authenticated.
struct OpenPreview {
    std::string original_name;
    PreparedPreview preview;
};
// What a running open tells the frame before its outcome: the preview once its bytes have
// authenticated, and that the passphrase was right (the progress then counts the stream).
struct OpenReport {
    TaskSlot<OpenPreview> preview;
    std::atomic<bool> unlocked{false};
};

struct OpenInputs {
    std::filesystem::path container;
    SecretBytes passphrase;
    int max_texture_side = 0;  // asked on the frame's thread
    // Bytes the preview may take; none: available_memory() once unlocked. A picture that needs
    // more fails as too large instead of ending the program part-way.
    std::optional<std::uint64_t> memory_room;
};

// The key a successful open unlocked, kept (wiped when dropped) so that "Extraer" decrypts again
// without a second key derivation.
struct StreamKey {
    DataKey key;
    NoncePrefix prefix{};
};

struct OpenSucceeded {
    std::string original_name;
    StreamKey key;
};
struct Cancelled {};
// A failure is the Spanish sentence the status row shows.
using OpenOutcome = std::variant<OpenSucceeded, std::string, Cancelled>;

// Progress is "working" while the passphrase is checked, then the container's bytes read of its
// size; a cancel stops at the next read.
OpenOutcome open_container_streamed(OpenInputs inputs, TaskControl& control, OpenReport& report);

struct SaveInputs {
    std::filesystem::path container;
    std::filesystem::path destination;
    SafeFileWriter output;  // made on the frame's thread, so that a refused destination is told at once
    // The window's registry the writer's hidden temporary is in, kept while an abandoned save ends.
    std::shared_ptr<TemporaryNames> temporaries;
};
struct Saved {
    std::filesystem::path destination;
};
using SaveOutcome = std::variant<Saved, std::string, Cancelled>;

// The container's plaintext into `destination` through its writer: it appears only once the
// whole stream has verified; a failure or a cancel leaves the destination exactly as it was.
SaveOutcome save_container_streamed(SaveInputs& inputs, const StreamKey& key, TaskControl& control);

}  // namespace bvd
