// Where `bvd` gets a passphrase: the exact bytes of a file, or typed at the terminal with echo
// off. Never from the command line or the environment.
#pragma once

#include "bvd/vault.h"

#include <filesystem>

namespace bvd::cli {

// Every byte of the file, a trailing newline included.
Result<SecretBytes, VaultError> read_passphrase_file(const std::filesystem::path& path);

// Prompts "Contraseña: " on standard error and reads one line from standard input with echo
// off; the line break is not part of the passphrase. Empty when standard input is no terminal.
std::optional<Result<SecretBytes, VaultError>> prompt_passphrase();

}  // namespace bvd::cli
