// The name a save dialog proposes for decrypted content, the same rule on every screen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/texts.h"

namespace bvd {

// Proposed when the stored name leaves nothing usable: for a whole decrypted container ("Un
// archivo", "Explorar") and for a file taken out of a protected folder.
inline constexpr std::string_view DECRYPTED_SAVE_NAME = texts::DECRYPTED_SAVE_NAME;
inline constexpr std::string_view EXTRACTED_SAVE_NAME = texts::EXTRACTED_SAVE_NAME;

// Longest name most file systems accept, in bytes.
inline constexpr std::size_t SAVE_NAME_MAX_BYTES = 255;

// The stored name (from a container header or a folder index, so never trusted) made into one
// plain file name for the save dialog:
//  - only what follows the last "/" is kept, so the dialog is never steered into another folder
//    ("../../etc/cron.d/x.txt" gives "x.txt"; "informes/2024/" names a folder, not a file);
//  - bytes that are not UTF-8 become U+FFFD and control characters "_" (a dialog takes text);
//  - a name past SAVE_NAME_MAX_BYTES is cut at a character boundary, keeping a short extension;
//  - an empty result, "." or ".." gives `fallback`.
std::string proposed_save_name(std::string_view stored_name, std::string_view fallback);

}  // namespace bvd
