// bvd extract FOLDER PATH -o OUTPUT [--passphrase-file FILE]
#include "arguments.h"
#include "commands.h"

#include "bvd/vault.h"

namespace bvd::cli {
namespace {

// Streams the whole file (never read_node, whose single read is capped): any size extracts.
// `path` is the file's names from the store's root joined by "/".
Result<void, FsError> extract(Vault& vault, const std::string& path, const std::string& output) {
    auto ino = find_path(vault, path);
    if (!ino) return fail(std::move(ino.error()));
    const auto node = find_node(vault, *ino);
    if (!node) return fail(FsError::of(FsErrorKind::NotFound));
    if (node->is_dir) return fail(FsError::of(FsErrorKind::IsADirectory));
    const std::uint64_t recorded = node->size;
    if (output != "-") return extract_node(vault, *ino, recorded, output);
    StdoutWriter out;
    return stream_node(vault, *ino, recorded, out);
}

int run_extract(std::span<char* const> raw_args) {
    const auto args = parse_command_args(raw_args, true);
    if (!args || args->operands.size() != 2 || args->operands[0].empty()) return usage_error(EXTRACT_COMMAND);

    auto passphrase = passphrase_for(*args);
    if (!passphrase) return usage_error(EXTRACT_COMMAND);  // no terminal to ask on
    if (!passphrase->ok()) return failure(passphrase->error().display());

    auto vault = open_vault(args->operands[0], passphrase->value().bytes());
    passphrase.reset();
    if (!vault) return failure(vault.error().display());

    auto done = extract(*vault, args->operands[1], *args->output);
    if (!done) return failure(done.error().display());
    return EXIT_OK;
}

}  // namespace

const Command EXTRACT_COMMAND = {"extract", "bvd extract FOLDER PATH -o OUTPUT [--passphrase-file FILE]", run_extract};

}  // namespace bvd::cli
