// open_vault: find the store under the chosen folder, unlock it and load its index.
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

void start_empty_root(Vault& vault) {
    Node root;
    root.ino = ROOT_INO;
    root.parent = ROOT_INO;
    root.is_dir = true;
    root.mtime = seconds_since_1970();
    vault.nodes.emplace(ROOT_INO, std::move(root));
    vault.children[ROOT_INO];
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

void load_index(Vault& vault, IndexFile index) {
    vault.next_ino = index.next_ino;
    // Each map sized once: a folder of 100,000 files would otherwise be rehashed a dozen times.
    vault.nodes.reserve(vault.nodes.size() + index.nodes.size());
    std::unordered_map<std::uint64_t, std::size_t> entries_per_parent;
    for (const Node& node : index.nodes) ++entries_per_parent[node.parent];
    for (const auto& [parent, count] : entries_per_parent) vault.children[parent].reserve(count);
    for (Node& node : index.nodes) {
        auto& siblings = vault.children[node.parent];
        if (node.is_dir) vault.children[node.ino];
        // The root is nobody's child, whatever parent its node names.
        if (node.ino != ROOT_INO) siblings[node.name] = node.ino;
        const std::uint64_t ino = node.ino;
        vault.nodes.insert_or_assign(ino, std::move(node));
    }
    vault.children[ROOT_INO];
}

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

    const std::filesystem::path index_path = root / "index";
    if (!folder::entry_exists(index_path)) {
        start_empty_root(vault);
        return vault;
    }

    // The sealed index and its plaintext are both held at once (and the nodes read from it after).
    auto sealed = folder::read_whole_file(index_path, available_memory() / 2,
                                          VaultError::io("index larger than the memory available"));
    if (!sealed) return fail(FsError::io(std::move(sealed.error().detail)));
    auto plain = folder::open_sealed_blob(vault.data_key, *sealed);
    if (!plain) return fail(FsError::from(std::move(plain.error())));
    auto index = parse_index_file(as_text(plain->bytes()));
    if (!index) return fail(FsError::from(std::move(index.error())));

    try {
        load_index(vault, std::move(*index));
    } catch (const std::bad_alloc&) {
        return fail(FsError::io(std::strerror(ENOMEM)));
    }
    return vault;
}

Result<Vault, FsError> open_vault(const std::filesystem::path& chosen, std::span<const std::uint8_t> passphrase) {
    return without_throwing([&] { return open_vault_body(chosen, passphrase); });
}

}  // namespace bvd
