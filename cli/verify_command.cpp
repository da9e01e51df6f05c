// bvd verify PATH [--passphrase-file FILE] [--quiet]
#include "arguments.h"
#include "commands.h"
#include "name_escape.h"
#include "open_vault_for.h"
#include "progress.h"

#include "bvd/vault.h"

#include <cstdio>
#include <sys/stat.h>

namespace bvd::cli {
namespace {

// stat follows symbolic links, so a link to a folder counts as one. A path that cannot be examined
// counts as no folder and takes the container route, where opening it reports the failure.
bool is_folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The whole stream authenticated, nothing kept.
int verify_container(const std::string& path, std::span<const std::uint8_t> passphrase, bool quiet) {
    struct stat st {};
    // Only the progress total depends on this size: if stat fails, 0 stands in and the open below
    // decides the outcome.
    const std::uint64_t size = ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    auto reader = FileReader::open(path);
    if (!reader) return failure(reader.error().display());
    Progress progress(progress_wanted(quiet), size);
    DiscardWriter nothing;
    CountingWriter counted(nothing, progress);
    auto done = decrypt_container_to_writer(*reader, passphrase, counted);
    progress.clear();
    if (!done) return failure(done.error().display());
    return EXIT_OK;
}

// The index (by opening the folder) and then every file's blob, each in full.
int verify_folder(Vault& vault, bool quiet) {
    // A first walk adds up files and bytes, since Progress takes its totals at construction;
    // folders add to neither.
    std::uint64_t files = 0, bytes = 0;
    walk_tree(vault, [&](const TreeStep& step) {
        if (!step.entry.is_dir) ++files, bytes += step.entry.size;
        return true;
    });
    Progress progress(progress_wanted(quiet), bytes, files);
    DiscardWriter nothing;
    CountingWriter counted(nothing, progress);
    // The escaped path of the folder being walked, and where each of its ancestors' paths ends: one
    // string, so a deep tree costs its depth, not the sum of all its paths.
    std::string folder;
    std::vector<std::size_t> ends;
    std::uint64_t damaged = 0;
    walk_tree(vault, [&](const TreeStep& step) {
        // Coming back up from deeper folders, cut the path to the one holding this entry. Inside
        // a/b, `ends` is {0, 1}; an entry at depth 1 cuts `folder` to length 1, "a", and leaves
        // {0}. This relies on each folder being visited just before its contents.
        if (ends.size() > step.depth) {
            folder.resize(ends[step.depth]);
            ends.resize(step.depth);
        }
        std::string shown = ends.empty() ? escape_name(step.entry.name) : folder + "/" + escape_name(step.entry.name);
        if (step.entry.is_dir) {
            // The old length must be saved before `folder` is replaced, as it is where the
            // parent's path ends.
            ends.push_back(folder.size());
            folder = std::move(shown);
            return true;
        }
        auto done = stream_node(vault, step.entry.ino, step.entry.size, counted);
        // Damaged files count as done too, so the file count still reaches its total.
        progress.file_done();
        if (!done) {
            ++damaged;
            progress.clear();
            std::fprintf(stderr, "bvd: %s: %s\n", shown.c_str(), done.error().display().c_str());
        }
        return true;
    });
    progress.clear();
    if (damaged == 0) return EXIT_OK;
    std::fprintf(stderr, "bvd: %llu of %llu files damaged\n", static_cast<unsigned long long>(damaged),
                 static_cast<unsigned long long>(files));
    return EXIT_FAILED;
}

int run_verify(std::span<char* const> raw_args) {
    const auto args = parse_command_args(raw_args, {.quiet = true});
    if (!args || args->operands.size() != 1 || args->operands[0].empty()) return usage_error(VERIFY_COMMAND);
    const std::string& path = args->operands[0];
    if (is_folder(path)) {
        auto vault = open_vault_for(*args, VERIFY_COMMAND);
        // The error here is already an exit code, so it is returned as it stands.
        if (!vault) return vault.error();
        return verify_folder(*vault, args->quiet);
    }
    // Two layers: an empty optional means no passphrase could be asked for, a failed result inside
    // it means reading one went wrong.
    auto passphrase = passphrase_for(*args);
    if (!passphrase) return usage_error(VERIFY_COMMAND);  // no terminal to ask on
    if (!passphrase->ok()) return failure(passphrase->error().display());
    return verify_container(path, passphrase->value().bytes(), args->quiet);
}

}  // namespace

const Command VERIFY_COMMAND = {
    "verify", "bvd verify PATH [--passphrase-file FILE] [--quiet]",
    "Authenticates a container (its whole stream) or a protected folder (its index and every file)\n"
    "without writing anything. Each damaged file is reported with its path and the reason.\n"
    "Exit 0 if everything is whole, else 1.",
    run_verify};

}  // namespace bvd::cli
