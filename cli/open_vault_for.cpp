/*
 * Chains passphrase and unlocking, turning each failure into a printed message and exit status;
 * callers must have checked that a first operand exists.
 */
#include "open_vault_for.h"

#include <optional>

namespace bvd::cli {

Result<Vault, int> open_vault_for(const CommandArgs& args, const Command& command) {
    auto passphrase = passphrase_for(args);
    if (!passphrase) return fail(usage_error(command));  // no terminal to ask on
    if (!passphrase->ok()) return fail(failure(passphrase->error().display()));
    auto vault = open_vault(args.operands.at(0), passphrase->value().bytes());
    // Dropped before the result is checked, so neither outcome keeps it.
    passphrase.reset();
    if (!vault) return fail(failure(vault.error().display()));
    return std::move(*vault);
}

}  // namespace bvd::cli
