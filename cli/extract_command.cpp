// bvd extract FOLDER PATH -o OUTPUT [--passphrase-file FILE] [--quiet]
#include "arguments.h"
#include "commands.h"
#include "interrupt.h"
#include "name_escape.h"
#include "open_vault_for.h"
#include "progress.h"

#include "bvd/vault.h"

#include <unistd.h>

namespace bvd::cli {
namespace {

// Streams the whole file (never read_node, whose single read is capped): any size extracts.
Result<void, FsError> extract(Vault& vault, const std::vector<std::string>& names, const std::string& output,
                              bool quiet) {
    auto ino = find_names(vault, names);
    if (!ino) return fail(std::move(ino.error()));
    const auto node = find_node(vault, *ino);
    if (!node) return fail(FsError::of(FsErrorKind::NotFound));
    if (node->is_dir) return fail(FsError::of(FsErrorKind::IsADirectory));
    const std::uint64_t recorded = node->size;
    Progress progress(progress_wanted_for(quiet, output), recorded);
    if (output != "-") {
        // Either side's failure is told in the same words.
        auto done = extract_node(vault, *ino, recorded, output, Replace::Allowed, progress.counter(), &run_temporaries());
        if (!done) return fail(std::move(done.error().error));
        return {};
    }
    // `>> S/index` or `>> S/blobs/...` would change the store: refused as a path to it is.
    if (guard_refuses_descriptor(store_guard(vault), STDOUT_FILENO)) return fail(FsError::refused(Refusal::OutputInStore));
    StdoutWriter out;
    CountingWriter counted(out, progress);
    return stream_node(vault, *ino, recorded, counted);
}

int run_extract(std::span<char* const> raw_args) {
    const auto args = parse_command_args(raw_args, {.output = true, .quiet = true});
    if (!args || args->operands.size() != 2 || args->operands[0].empty()) return usage_error(EXTRACT_COMMAND);

    // The path as `bvd ls` shows it: names joined by "/", escapes turned back into bytes.
    const auto names = unescape_path(args->operands[1]);
    if (!names) return failure(BAD_ESCAPE_TEXT);

    auto vault = open_vault_for(*args, EXTRACT_COMMAND);
    if (!vault) return vault.error();

    auto done = extract(*vault, *names, *args->output, args->quiet);
    if (!done) return failure(done.error().display());
    return EXIT_OK;
}

}  // namespace

const Command EXTRACT_COMMAND = {
    "extract", "bvd extract FOLDER PATH -o OUTPUT [--passphrase-file FILE] [--quiet]",
    "Extracts one file of a protected folder into OUTPUT (\"-\": standard output). PATH is the\n"
    "file's names from the folder's top joined by \"/\", written as `bvd ls` shows them (\"\\\\\" for a\n"
    "backslash, \"\\xHH\" for the byte HH, \"\\x2f\" for a \"/\" inside a name). The output appears only\n"
    "once the whole file has verified.",
    run_extract};

}  // namespace bvd::cli
