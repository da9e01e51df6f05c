// Placeholder until the native dialogs land.
#include "platform/dialogs.h"

namespace bvd::platform {

std::optional<std::filesystem::path> open_file_dialog(const std::string&, const std::string&) { return std::nullopt; }
std::optional<std::filesystem::path> choose_folder_dialog() { return std::nullopt; }
std::optional<std::filesystem::path> save_file_dialog(const std::string&) { return std::nullopt; }

}  // namespace bvd::platform
