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
// The same words on every screen that saves out of a protected folder.
inline constexpr std::string_view SAVE_INTO_STORE_REASON = texts::FOLDER_DESTINATION_IN_STORE;

// The Spanish reason for an errno value; the system's own text for a value outside our table.
std::string spanish_errno_text(int err);

// "No se pudo abrir: " / "No se pudo guardar: " and the reason, decided by the error's facts: what
// the writer refused in our own sentence, the errno value in Spanish, else the library's own text.
std::string open_failed_message(const VaultError& error);
std::string save_failed_message(const VaultError& error);
// The same for the destination side of an extraction out of a protected folder.
std::string save_failed_message(const FsError& error);

}  // namespace bvd
