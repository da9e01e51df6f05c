// Native file dialogs, modal. Nothing is returned on cancel or when no dialog program exists.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace bvd::platform {

std::optional<std::filesystem::path> open_file_dialog(const std::string& filter_name, const std::string& extension);
std::optional<std::filesystem::path> choose_folder_dialog();
std::optional<std::filesystem::path> save_file_dialog(const std::string& proposed_name);

}  // namespace bvd::platform
