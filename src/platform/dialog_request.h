// What a native file dialog is asked, and how an open one answers. A dialog never stops the
// window: it is shown, and its answer is polled frame by frame until the user closes it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace bvd {

struct DialogRequest {
    enum class Kind { OpenFile, ChooseFolder, SaveFile };
    Kind kind = Kind::OpenFile;
    std::string filter_name;    // OpenFile: "Brimvolder"
    std::string extension;      // OpenFile: "bvd", without the dot
    std::string proposed_name;  // SaveFile

    static DialogRequest open_file(std::string filter_name, std::string extension) {
        return {Kind::OpenFile, std::move(filter_name), std::move(extension), {}};
    }
    static DialogRequest choose_folder() { return {Kind::ChooseFolder, {}, {}, {}}; }
    static DialogRequest save_file(std::string proposed_name) { return {Kind::SaveFile, {}, {}, std::move(proposed_name)}; }
};

// How a dialog closed: the chosen path, or none when it was cancelled or could not be shown.
struct DialogAnswer {
    std::optional<std::filesystem::path> path;
    bool operator==(const DialogAnswer&) const = default;
};

// One dialog on the screen, owned by whoever waits for it. Main thread only.
class OpenDialog {
public:
    virtual ~OpenDialog() = default;  // dropping it while it is open takes it off the screen
    OpenDialog() = default;
    OpenDialog(const OpenDialog&) = delete;
    OpenDialog& operator=(const OpenDialog&) = delete;

    // Never waits: nothing while the dialog is open, then its answer, once.
    virtual std::optional<DialogAnswer> poll() = 0;
};

}  // namespace bvd
