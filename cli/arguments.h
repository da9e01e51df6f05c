// The arguments the commands share: their operands, "-o OUTPUT" for those that write a file,
// "--passphrase-file FILE", and "--" before operands that start with '-'.
#pragma once

#include "bvd/vault.h"
#include "progress.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bvd::cli {

struct CommandArgs {
    std::vector<std::string> operands;
    std::optional<std::string> output;
    std::optional<std::string> passphrase_file;
    bool quiet = false;
    bool json = false;
};

// The options a command takes beyond its operands.
struct Accepts {
    bool output = false;      // "-o OUTPUT", then required
    bool passphrase = true;   // "--passphrase-file FILE"
    bool quiet = false;       // "--quiet": no progress line
    bool json = false;        // "--json"
};

// Empty on a usage error: an unknown option, an option given twice or without its value, or an
// option the command does not take.
std::optional<CommandArgs> parse_command_args(std::span<char* const> args, Accepts accepts);

// True when "--help" comes before any "--".
bool asks_for_help(std::span<char* const> args);

// The passphrase the options ask for: the file's bytes, or else typed at the terminal. Empty
// when it would have to be typed and there is no terminal (a usage error).
std::optional<Result<SecretBytes, VaultError>> passphrase_for(const CommandArgs& args);

// Standard output as a ByteWriter: each verified piece is written as it arrives.
class StdoutWriter final : public ByteWriter {
public:
    Result<void, VaultError> write(std::span<const std::uint8_t> bytes) override;
    Result<void, VaultError> flush() override { return {}; }
};

// Passes everything on to another writer and counts it on a progress line.
class CountingWriter final : public ByteWriter {
public:
    CountingWriter(ByteWriter& out, Progress& progress) : out_(out), progress_(progress) {}
    Result<void, VaultError> write(std::span<const std::uint8_t> bytes) override;
    Result<void, VaultError> flush() override { return out_.flush(); }

private:
    ByteWriter& out_;
    Progress& progress_;
};

// Takes everything and keeps nothing: for reading a stream only to authenticate it.
class DiscardWriter final : public ByteWriter {
public:
    Result<void, VaultError> write(std::span<const std::uint8_t>) override { return {}; }
    Result<void, VaultError> flush() override { return {}; }
};

}  // namespace bvd::cli
