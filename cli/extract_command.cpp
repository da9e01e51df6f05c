// bvd extract FOLDER PATH -o OUTPUT [--passphrase-file FILE]
#include "commands.h"
#include "passphrase.h"

#include "bvd/vault.h"

#include <cerrno>
#include <optional>
#include <string>
#include <unistd.h>

namespace bvd::cli {
namespace {

struct ExtractArgs {
    std::string folder;
    std::string path;  // names from the store's root joined by "/"
    std::string output;
    std::optional<std::string> passphrase_file;
};

std::optional<ExtractArgs> parse_args(std::span<char* const> args) {
    std::vector<std::string> operands;
    std::optional<std::string> output, passphrase_file;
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
            operands.emplace_back(arg);
        }
    }
    if (operands.size() != 2 || operands[0].empty() || !output || output->empty()) return std::nullopt;
    return ExtractArgs{operands[0], operands[1], *output, passphrase_file};
}

// Standard output as a ByteWriter: each verified piece is written as it arrives.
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

// Streams the whole file (never read_node, whose single read is capped): any size extracts.
Result<void, FsError> extract(Vault& vault, const ExtractArgs& args) {
    auto ino = find_path(vault, args.path);
    if (!ino) return fail(std::move(ino.error()));
    const auto node = vault.nodes.find(*ino);
    if (node == vault.nodes.end()) return fail(FsError::of(FsErrorKind::NotFound));
    if (node->second.is_dir) return fail(FsError::of(FsErrorKind::IsADirectory));
    const std::uint64_t recorded = node->second.size;
    if (args.output != "-") return extract_node(vault, *ino, recorded, args.output);
    StdoutWriter out;
    return stream_node(vault, *ino, recorded, out);
}

int run_extract(std::span<char* const> raw_args) {
    const auto args = parse_args(raw_args);
    if (!args) return usage_error(EXTRACT_COMMAND);

    std::optional<Result<SecretBytes, VaultError>> passphrase;
    if (args->passphrase_file) {
        passphrase = read_passphrase_file(*args->passphrase_file);
    } else {
        passphrase = prompt_passphrase();
        if (!passphrase) return usage_error(EXTRACT_COMMAND);  // no terminal to ask on
    }
    if (!passphrase->ok()) return failure(passphrase->error().display());

    auto vault = open_vault(args->folder, passphrase->value().bytes());
    passphrase.reset();
    if (!vault) return failure(vault.error().display());

    auto done = extract(*vault, *args);
    if (!done) return failure(done.error().display());
    return EXIT_OK;
}

}  // namespace

const Command EXTRACT_COMMAND = {"extract", "bvd extract FOLDER PATH -o OUTPUT [--passphrase-file FILE]", run_extract};

}  // namespace bvd::cli
