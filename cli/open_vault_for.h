// The one way a command unlocks the protected folder it was given.
#pragma once

#include "arguments.h"
#include "commands.h"

#include "bvd/vault.h"

namespace bvd::cli {

// The folder named by the first operand, unlocked with the passphrase the options ask for (wiped
// once the folder is open). On failure, the exit status with its message already printed: a usage
// error when the passphrase would have to be typed and there is no terminal, else 1 and the reason.
Result<Vault, int> open_vault_for(const CommandArgs& args, const Command& command);

}  // namespace bvd::cli
