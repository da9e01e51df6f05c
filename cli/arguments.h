// The arguments the commands share: their operands, "-o OUTPUT" for those that write a file,
// "--passphrase-file FILE", and "--" before operands that start with '-'.
#pragma once

#include "bvd/vault.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bvd::cli {

struct CommandArgs {
    std::vector<std::string> operands;
    std::optional<std::string> output;
    std::optional<std::string> passphrase_file;
};

// Empty on a usage error: an unknown option, an option given twice or without its value, or
// "-o" for a command that writes nothing.
std::optional<CommandArgs> parse_command_args(std::span<char* const> args, bool takes_output);

// The passphrase the options ask for: the file's bytes, or else typed at the terminal. Empty
// when it would have to be typed and there is no terminal (a usage error).
std::optional<Result<SecretBytes, VaultError>> passphrase_for(const CommandArgs& args);

// Standard output as a ByteWriter: each verified piece is written as it arrives.
class StdoutWriter final : public ByteWriter {
public:
    Result<void, VaultError> write(std::span<const std::uint8_t> bytes) override;
    Result<void, VaultError> flush() override { return {}; }
};

}  // namespace bvd::cli
