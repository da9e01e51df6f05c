// bvd decrypt CONTAINER -o OUTPUT [--passphrase-file FILE]
#include "arguments.h"
#include "commands.h"

#include "bvd/vault.h"

namespace bvd::cli {
namespace {

Result<std::string, VaultError> decrypt_to_stdout(const std::string& container, std::span<const std::uint8_t> passphrase) {
    auto reader = FileReader::open(container);
    if (!reader) return fail(std::move(reader).error());
    StdoutWriter out;
    return decrypt_container_to_writer(*reader, passphrase, out);
}

int run_decrypt(std::span<char* const> raw_args) {
    const auto args = parse_command_args(raw_args, true);
    if (!args || args->operands.size() != 1 || args->operands[0].empty()) return usage_error(DECRYPT_COMMAND);
    const std::string& container = args->operands[0];

    auto passphrase = passphrase_for(*args);
    if (!passphrase) return usage_error(DECRYPT_COMMAND);  // no terminal to ask on
    if (!passphrase->ok()) return failure(passphrase->error().display());
    const std::span<const std::uint8_t> secret = passphrase->value().bytes();

    auto done = *args->output == "-" ? decrypt_to_stdout(container, secret)
                                     : decrypt_file_to_path(container, *args->output, secret);
    if (!done) return failure(done.error().display());
    return EXIT_OK;
}

}  // namespace

const Command DECRYPT_COMMAND = {"decrypt", "bvd decrypt CONTAINER -o OUTPUT [--passphrase-file FILE]", run_decrypt};

}  // namespace bvd::cli
