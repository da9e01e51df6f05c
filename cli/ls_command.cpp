// bvd ls FOLDER [--passphrase-file FILE]
#include "arguments.h"
#include "commands.h"

#include "bvd/vault.h"

#include <cerrno>
#include <cstdio>

namespace bvd::cli {
namespace {

int run_ls(std::span<char* const> raw_args) {
    const auto args = parse_command_args(raw_args, false);
    if (!args || args->operands.size() != 1 || args->operands[0].empty()) return usage_error(LS_COMMAND);

    auto passphrase = passphrase_for(*args);
    if (!passphrase) return usage_error(LS_COMMAND);  // no terminal to ask on
    if (!passphrase->ok()) return failure(passphrase->error().display());

    auto vault = open_vault(args->operands[0], passphrase->value().bytes());
    passphrase.reset();
    if (!vault) return failure(vault.error().display());

    for (const std::string& line : tree_lines(*vault)) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return failure(VaultError::io_errno(errno).display());
    return EXIT_OK;
}

}  // namespace

const Command LS_COMMAND = {"ls", "bvd ls FOLDER [--passphrase-file FILE]", run_ls};

}  // namespace bvd::cli
