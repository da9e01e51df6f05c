// Sentences that quote the operating system ("No se pudo guardar: …") quote it in Spanish: our own
// wording for the common errno values, the system's text for the rest.
#pragma once

#include <string>
#include <string_view>

#include <bvd/vault.h>

#include "shell/texts.h"

namespace bvd {

inline constexpr std::string_view OPEN_FAILED_PREFIX = texts::OPEN_FAILED;
inline constexpr std::string_view SAVE_FAILED_PREFIX = texts::SAVE_FAILED;
// The same words on every screen that can be pointed at the container it decrypts.
inline constexpr std::string_view SAVE_ONTO_CONTAINER = texts::SAVE_ONTO_CONTAINER;

// The Spanish reason for an errno value; the system's own text for a value outside our table.
std::string spanish_errno_text(int err);

// The Spanish reason for an error text the library took from the system (strerror's wording of an
// errno value); any other text comes back as it is.
std::string spanish_os_text(std::string_view os_text);

// "No se pudo abrir: " / "No se pudo guardar: " and the reason: the system's text in Spanish for an
// input/output error, the library's own text for any other.
std::string open_failed_message(const VaultError& error);
std::string save_failed_message(const VaultError& error);

}  // namespace bvd
