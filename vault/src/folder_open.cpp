// open_vault: find the store under the chosen folder, unlock it and load its index.
#include "folder_index.h"
#include "folder_internal.h"
#include "no_throw.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <string_view>

namespace bvd {

namespace {

inline constexpr std::string_view VAULT_MAGIC = "BVDXVAULT";
// A key slot takes a few hundred bytes of text; no real header comes near this.
inline constexpr std::uint64_t VAULT_HEADER_MAX = 1024 * 1024;

// The store sits at the chosen folder's top when "BRIMVOLDER" exists there in any form (even a
// folder of that name, which then fails the header read); otherwise in its ".brimvolder".
std::filesystem::path store_root(const std::filesystem::path& chosen) {
    if (folder::entry_exists(chosen / "BRIMVOLDER")) return chosen;
    return chosen / ".brimvolder";
}

std::uint64_t seconds_since_1970() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

Result<void, FsError> start_empty_root(Vault& vault) {
    Node root;
    root.ino = ROOT_INO;
    root.parent = ROOT_INO;
    root.is_dir = true;
    root.mtime = seconds_since_1970();
    IndexFile index;
    index.next_ino = 2;
    index.nodes.push_back(std::move(root));
    return load_index(vault, index);
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

static Result<Vault, FsError> open_vault_body(const std::filesystem::path& chosen, std::span<const std::uint8_t> passphrase) {
    const std::filesystem::path root = store_root(chosen);

    auto header_bytes = folder::read_whole_file(
        root / "BRIMVOLDER", VAULT_HEADER_MAX,
        VaultError::format("vault header larger than " + std::to_string(VAULT_HEADER_MAX) + " bytes"));
    if (!header_bytes) {
        if (header_bytes.error().kind == VaultErrorKind::Format) return fail(FsError::from(std::move(header_bytes.error())));
        return fail(FsError::of(FsErrorKind::NotFound));
    }

    auto header = parse_vault_header(as_text(*header_bytes));
    if (!header) return fail(FsError::from(std::move(header.error())));
    if (header->magic != VAULT_MAGIC) return fail(FsError::from(VaultError::format("not a Brimvolder vault")));

    auto key = unlock_data_key(header->slots, passphrase);
    if (!key) return fail(FsError::of(FsErrorKind::AuthFailed));

    // From here on the key lives in `vault`; any early return drops it, which wipes it.
    Vault vault;
    vault.root = root;
    vault.slots = std::move(header->slots);
    vault.data_key = std::move(*key);
    vault.next_ino = 2;
    // Found once: every output of this open folder is checked against these identities.
    vault.own_files = store_guard(vault);
    vault.own_files.identify();

    const std::filesystem::path index_path = root / "index";
    if (!folder::entry_exists(index_path)) {
        auto started = start_empty_root(vault);
        if (!started) return fail(std::move(started.error()));
        return vault;
    }

    // The index is decrypted where it was read, and its text stays there: the names the folder
    // lists are views into it.
    auto sealed = folder::read_whole_file_secret(index_path, available_memory() / 2,
                                                 VaultError::io("index larger than the memory available"));
    if (!sealed) return fail(FsError::io_from(std::move(sealed.error())));
    auto plain_size = folder::open_sealed_in_place(vault.data_key, *sealed);
    if (!plain_size) return fail(FsError::from(std::move(plain_size.error())));
    auto loaded = folder::load_index_text(vault, std::move(*sealed), folder::SEALED_NONCE_SIZE, *plain_size);
    if (!loaded) return fail(std::move(loaded.error()));
    return vault;
}

Result<Vault, FsError> open_vault(const std::filesystem::path& chosen, std::span<const std::uint8_t> passphrase) {
    return without_throwing([&] { return open_vault_body(chosen, passphrase); });
}

}  // namespace bvd
