#include "platform/dialog_commands.h"

#include <unistd.h>

#include <cctype>

namespace bvd::platform {

std::string_view program_name(DialogProgram program) {
    return program == DialogProgram::Kdialog ? "kdialog" : "zenity";
}

std::optional<DialogProgram> pick_dialog_program(std::string_view xdg_current_desktop, bool has_zenity,
                                                 bool has_kdialog) {
    bool kde = false;
    while (!xdg_current_desktop.empty()) {
        auto colon = xdg_current_desktop.find(':');
        if (xdg_current_desktop.substr(0, colon) == "KDE") kde = true;
        if (colon == std::string_view::npos) break;
        xdg_current_desktop.remove_prefix(colon + 1);
    }
    if (kde && has_kdialog) return DialogProgram::Kdialog;
    if (has_zenity) return DialogProgram::Zenity;
    if (has_kdialog) return DialogProgram::Kdialog;
    return std::nullopt;
}

namespace {

// The extension as typed and in capitals ("*.bvd *.BVD"): files from other systems often carry
// the capital form, and both dialogs match patterns by case.
std::string extension_patterns(const std::string& extension) {
    std::string upper = extension;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper == extension ? "*." + extension : "*." + extension + " *." + upper;
}

}  // namespace

std::vector<std::string> dialog_arguments(DialogProgram program, const DialogRequest& request) {
    using Kind = DialogRequest::Kind;
    if (program == DialogProgram::Zenity) {
        switch (request.kind) {
            case Kind::OpenFile:
                return {"zenity", "--file-selection",
                        "--file-filter=" + request.filter_name + " | " + extension_patterns(request.extension)};
            case Kind::ChooseFolder:
                return {"zenity", "--file-selection", "--directory"};
            case Kind::SaveFile:
                // Inside "--filename=" a leading "-" cannot be taken for an option.
                return {"zenity", "--file-selection", "--save", "--filename=" + request.proposed_name,
                        "--confirm-overwrite"};
        }
    }
    switch (request.kind) {
        case Kind::OpenFile:
            return {"kdialog", "--getopenfilename", ".", extension_patterns(request.extension) + "|" + request.filter_name};
        case Kind::ChooseFolder:
            return {"kdialog", "--getexistingdirectory", "."};
        case Kind::SaveFile: {
            // kdialog reads its start path as a separate argument: "./" keeps a name such as
            // "-x" from being read as an option and still names a file in the working folder.
            std::string name = request.proposed_name;
            if (!name.empty() && name.front() == '-') name = "./" + name;
            return {"kdialog", "--getsavefilename", name};
        }
    }
    return {};
}

std::optional<std::filesystem::path> read_dialog_answer(int exit_status, std::string_view output) {
    if (exit_status != 0) return std::nullopt;
    if (!output.empty() && output.back() == '\n') output.remove_suffix(1);
    if (output.empty()) return std::nullopt;
    return std::filesystem::path(std::string(output));
}

bool program_on_path(std::string_view name, std::string_view search_path) {
    if (name.empty() || name.find('/') != std::string_view::npos) return false;
    while (true) {
        auto colon = search_path.find(':');
        std::string_view folder = search_path.substr(0, colon);
        // An empty entry means the working folder, as execvp reads it.
        std::string candidate = folder.empty() ? std::string(".") : std::string(folder);
        candidate += '/';
        candidate += name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(candidate, ec)) return true;
        }
        if (colon == std::string_view::npos) return false;
        search_path.remove_prefix(colon + 1);
    }
}

}  // namespace bvd::platform
