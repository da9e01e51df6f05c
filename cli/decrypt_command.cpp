// bvd decrypt CONTAINER -o OUTPUT [--passphrase-file FILE]
#include "commands.h"
#include "passphrase.h"

#include "bvd/vault.h"

#include <cerrno>
#include <optional>
#include <string>
#include <unistd.h>

namespace bvd::cli {
namespace {

struct DecryptArgs {
    std::string container;
    std::string output;
    std::optional<std::string> passphrase_file;
};

std::optional<DecryptArgs> parse_args(std::span<char* const> args) {
    std::optional<std::string> container, output, passphrase_file;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const bool has_value = i + 1 < args.size();
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg == "-o") {
            if (!has_value || output) return std::nullopt;
            output = args[++i];
        } else if (!options_done && arg == "--passphrase-file") {
            if (!has_value || passphrase_file) return std::nullopt;
            passphrase_file = args[++i];
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            return std::nullopt;  // unknown option
        } else {
            if (container) return std::nullopt;
            container = std::string(arg);
        }
    }
    if (!container || !output || container->empty() || output->empty()) return std::nullopt;
    return DecryptArgs{*container, *output, passphrase_file};
}

// Standard output as a ByteWriter: every piece written as it arrives (each one already verified).
class StdoutWriter final : public ByteWriter {
public:
    Result<void, VaultError> write(std::span<const std::uint8_t> bytes) override {
        while (!bytes.empty()) {
            const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(VaultError::io_errno(errno));
            }
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
        return {};
    }
    Result<void, VaultError> flush() override { return {}; }
};

Result<std::string, VaultError> decrypt_to_stdout(const std::string& container, std::span<const std::uint8_t> passphrase) {
    auto reader = FileReader::open(container);
    if (!reader) return fail(std::move(reader).error());
    StdoutWriter out;
    return decrypt_container_to_writer(*reader, passphrase, out);
}

int run_decrypt(std::span<char* const> raw_args) {
    const auto args = parse_args(raw_args);
    if (!args) return usage_error(DECRYPT_COMMAND);

    std::optional<Result<SecretBytes, VaultError>> passphrase;
    if (args->passphrase_file) {
        passphrase = read_passphrase_file(*args->passphrase_file);
    } else {
        passphrase = prompt_passphrase();
        if (!passphrase) return usage_error(DECRYPT_COMMAND);  // no terminal to ask on
    }
    if (!passphrase->ok()) return failure(passphrase->error().display());
    const std::span<const std::uint8_t> secret = passphrase->value().bytes();

    auto done = args->output == "-" ? decrypt_to_stdout(args->container, secret)
                                    : decrypt_file_to_path(args->container, args->output, secret);
    if (!done) return failure(done.error().display());
    return EXIT_OK;
}

}  // namespace

const Command DECRYPT_COMMAND = {"decrypt", "bvd decrypt CONTAINER -o OUTPUT [--passphrase-file FILE]", run_decrypt};

}  // namespace bvd::cli
