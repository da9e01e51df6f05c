// bvd ls FOLDER [--passphrase-file FILE]
#include "commands.h"
#include "passphrase.h"

#include "bvd/vault.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

namespace bvd::cli {
namespace {

struct LsArgs {
    std::string folder;
    std::optional<std::string> passphrase_file;
};

std::optional<LsArgs> parse_args(std::span<char* const> args) {
    std::optional<std::string> folder, passphrase_file;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg == "--passphrase-file") {
            if (i + 1 >= args.size() || passphrase_file) return std::nullopt;
            passphrase_file = args[++i];
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            return std::nullopt;  // unknown option
        } else {
            if (folder) return std::nullopt;
            folder = std::string(arg);
        }
    }
    if (!folder || folder->empty()) return std::nullopt;
    return LsArgs{*folder, passphrase_file};
}

int run_ls(std::span<char* const> raw_args) {
    const auto args = parse_args(raw_args);
    if (!args) return usage_error(LS_COMMAND);

    std::optional<Result<SecretBytes, VaultError>> passphrase;
    if (args->passphrase_file) {
        passphrase = read_passphrase_file(*args->passphrase_file);
    } else {
        passphrase = prompt_passphrase();
        if (!passphrase) return usage_error(LS_COMMAND);  // no terminal to ask on
    }
    if (!passphrase->ok()) return failure(passphrase->error().display());

    auto vault = open_vault(args->folder, passphrase->value().bytes());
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
