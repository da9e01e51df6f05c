/*
 * Turns a command's raw arguments into CommandArgs, finds the passphrase they call for, and
 * supplies writers for the decrypted output. Parsing is one left-to-right pass that gives up at
 * the first usage error. CountingWriter wraps another writer, so bytes reach the progress line
 * only after that writer has accepted them.
 */
#include "arguments.h"
#include "passphrase.h"

#include <cerrno>
#include <string_view>
#include <unistd.h>

namespace bvd::cli {

std::optional<CommandArgs> parse_command_args(std::span<char* const> args, Accepts accepts) {
    CommandArgs parsed;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const bool has_value = i + 1 < args.size();
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && accepts.output && arg == "-o") {
            if (!has_value || parsed.output) return std::nullopt;
            // The value is taken whatever it looks like: in "-o --quiet" the output is a file
            // named "--quiet".
            parsed.output = args[++i];
        } else if (!options_done && accepts.passphrase && arg == "--passphrase-file") {
            if (!has_value || parsed.passphrase_file) return std::nullopt;
            parsed.passphrase_file = args[++i];
        } else if (!options_done && accepts.quiet && arg == "--quiet") {
            if (parsed.quiet) return std::nullopt;
            parsed.quiet = true;
        } else if (!options_done && accepts.json && arg == "--json") {
            if (parsed.json) return std::nullopt;
            parsed.json = true;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            // Options the command does not accept also end up here, because their branches above
            // were skipped.
            return std::nullopt;  // unknown option
        } else {
            // A lone "-" is an operand too, as is everything after "--".
            parsed.operands.emplace_back(arg);
        }
    }
    if (accepts.output && (!parsed.output || parsed.output->empty())) return std::nullopt;
    return parsed;
}

// Option values are not recognised here, so "-o --help" counts as asking for help.
bool asks_for_help(std::span<char* const> args) {
    for (const char* arg : args) {
        const std::string_view a = arg;
        if (a == "--") return false;
        if (a == "--help") return true;
    }
    return false;
}

std::optional<Result<SecretBytes, VaultError>> passphrase_for(const CommandArgs& args) {
    if (args.passphrase_file) return read_passphrase_file(*args.passphrase_file);
    return prompt_passphrase();
}

Result<void, VaultError> StdoutWriter::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(VaultError::io_errno(errno));
        }
        // write may take only part of the bytes; the rest goes round again.
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

Result<void, VaultError> CountingWriter::write(std::span<const std::uint8_t> bytes) {
    auto written = out_.write(bytes);
    if (written) progress_.add_bytes(bytes.size());
    return written;
}

}  // namespace bvd::cli
