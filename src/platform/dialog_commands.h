// The command lines of the desktop's own file dialogs (zenity, kdialog) and how their answers read.
// Pure: building and reading them needs no process; dialogs_linux.cpp runs them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog_request.h"

namespace bvd::platform {

enum class DialogProgram { Zenity, Kdialog };

std::string_view program_name(DialogProgram program);

// KDE (an entry "KDE" in the colon-separated XDG_CURRENT_DESKTOP) prefers kdialog; every other
// desktop prefers zenity. Either falls back to the other one; nothing when neither is installed.
std::optional<DialogProgram> pick_dialog_program(std::string_view xdg_current_desktop, bool has_zenity,
                                                 bool has_kdialog);

// The whole argument vector, program name first.
std::vector<std::string> dialog_arguments(DialogProgram program, const DialogRequest& request);

// A zero exit status with a non-empty first line is the chosen path; anything else is a cancel.
std::optional<std::filesystem::path> read_dialog_answer(int exit_status, std::string_view output);

// True when `name` is an executable file in one of the folders of `search_path` (PATH syntax).
bool program_on_path(std::string_view name, std::string_view search_path);

}  // namespace bvd::platform
