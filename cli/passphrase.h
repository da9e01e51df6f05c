// Where `bvd` gets a passphrase: the exact bytes of a file, or typed at the terminal with echo
// off. Never from the command line or the environment.
#pragma once

#include "bvd/vault.h"

#include <filesystem>

namespace bvd::cli {

// The longest passphrase Argon2 takes.
inline constexpr std::uint64_t PASSPHRASE_MAX = 4'294'967'295;
inline constexpr const char* PASSPHRASE_TOO_LONG_TEXT = "passphrase file longer than 4294967295 bytes";
inline constexpr const char* PASSPHRASE_NO_MEMORY_TEXT = "passphrase file larger than the memory available";

// Every byte of the file, a trailing newline included, read as a stream: up to PASSPHRASE_MAX
// bytes or what memory allows, a clean failure past that.
Result<SecretBytes, VaultError> read_passphrase_file(const std::filesystem::path& path);

// Prompts "Contraseña: " on standard error and reads one line from standard input with echo
// off; the line break is not part of the passphrase. Empty when standard input is no terminal.
std::optional<Result<SecretBytes, VaultError>> prompt_passphrase();

}  // namespace bvd::cli
