// bvd ls FOLDER [--passphrase-file FILE]
#include "arguments.h"
#include "commands.h"
#include "name_escape.h"
#include "open_vault_for.h"

#include "bvd/vault.h"

#include <cerrno>
#include <cstdio>

namespace bvd::cli {
namespace {

// Each line goes out as the walk reaches it: a deep tree's lines are long (two spaces per level),
// and all of them together would not fit in memory.
bool print_tree(const Vault& vault) {
    std::string line;
    bool written = true;
    walk_tree(vault, [&](const TreeStep& step) {
        line.assign(2 * step.depth, ' ');
        line += escape_name(step.entry.name);
        if (step.entry.is_dir) {
            line += '/';
        } else {
            line += '\t';
            line += std::to_string(step.entry.size);
        }
        line += '\n';
        written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
        return written;
    });
    return written;
}

int run_ls(std::span<char* const> raw_args) {
    const auto args = parse_command_args(raw_args, {});
    if (!args || args->operands.size() != 1 || args->operands[0].empty()) return usage_error(LS_COMMAND);

    auto vault = open_vault_for(*args, LS_COMMAND);
    if (!vault) return vault.error();

    const bool printed = print_tree(*vault);
    if (!printed || std::fflush(stdout) != 0 || std::ferror(stdout)) return failure(VaultError::io_errno(errno).display());
    return EXIT_OK;
}

}  // namespace

const Command LS_COMMAND = {
    "ls", "bvd ls FOLDER [--passphrase-file FILE]",
    "Lists a protected folder's whole tree: folders first, then files, each group by the bytes of\n"
    "the name; two spaces of indent per level; a folder as \"name/\", a file as \"name<TAB>size\".\n"
    "Control characters, backslashes and \"/\" inside names are shown escaped (\"\\xHH\", \"\\\\\"), so\n"
    "every entry is one line and its path can be given to `bvd extract` as shown.",
    run_ls};

}  // namespace bvd::cli
