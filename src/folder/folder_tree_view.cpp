// Drawing of the protected folder's tree: folders as headers that keep their open state by ino, files
// as rows clipped to the visible part of each folder's files, read from the Vault row by row.
#include <algorithm>
#include <climits>
#include <cstdint>

#include <imgui.h>

#include "folder/folder_tree.h"
#include "shell/glyphs.h"
#include "shell/probe.h"
#include "shell/theme.h"

namespace bvd {

namespace {

constexpr float FOLDER_TEXT_SIZE = 13.5f;
constexpr float FILE_TEXT_SIZE = 13.0f;
constexpr float FILE_ROW_INDENT = 20.0f;

// Unframed header: the triangle and the label, as a tree row. The body is indented by the caller,
// so nothing is pushed on ImGui's tree stack (whose depth bookkeeping stops at 32 levels).
constexpr ImGuiTreeNodeFlags FOLDER_HEADER_FLAGS = ImGuiTreeNodeFlags_NoTreePushOnOpen | ImGuiTreeNodeFlags_NoAutoOpenOnLog;

void push_ino(std::uint64_t ino) { ImGui::PushID(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(ino))); }

bool draw_folder_header(const TreeFolder& folder) {
    const std::string label = folder_row_label(folder.name);
    push_ino(folder.ino);
    ImGui::PushFont(ui::font(ui::Face::Regular, FOLDER_TEXT_SIZE));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::color_vec(ui::TEXT));
    ImGui::SetNextItemOpen(true, ImGuiCond_FirstUseEver);
    // The identity is the ino alone (the label is drawn, not hashed), so a name holding "###"
    // cannot change which state the header finds.
    const std::string shown = ui::shown_text(label, ui::Face::Regular, FOLDER_TEXT_SIZE);
    bool open = ImGui::TreeNodeEx("folder", FOLDER_HEADER_FLAGS, "%s", shown.c_str());
    if (ImGui::IsItemToggledOpen() && ImGui::GetIO().MouseClickedLastCount[ImGuiMouseButton_Left] >= 2 && !open) {
        // The second click of a double click: the folder stays open, whatever the first one did.
        open = true;
        ImGui::GetStateStorage()->SetInt(ImGui::GetID("folder"), 1);
    }
    ui::probe_last_item(label, true, ui::color(ui::TEXT), shown);
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImGui::PopID();
    return open;
}

void draw_file_row(const DirEntry& file, std::optional<FileClick>& click, std::optional<std::uint64_t> selected) {
    push_ino(file.ino);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + FILE_ROW_INDENT);
    const ui::Rgb colour = selected == file.ino ? ui::PINK : ui::TEAL;
    if (ui::name_row_button(file_row_label(file.name), FILE_TEXT_SIZE, colour)) {
        click = FileClick{file.ino, file.size, std::string(file.name)};
    }
    ImGui::PopID();
}

// A folder's file rows share one height, so only the visible ones are laid out, and only theirs
// are read from the Vault.
void draw_files(const Vault& vault, const TreeFolder& folder, std::optional<FileClick>& click,
                std::optional<std::uint64_t> selected) {
    for (std::size_t begin = 0; begin < folder.files.size();) {
        const std::size_t count = std::min<std::size_t>(folder.files.size() - begin, INT_MAX);
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(count));
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                // Always there while the tree's own Vault is the one given.
                const auto file = file_entry(vault, folder, begin + static_cast<std::size_t>(i));
                if (file) draw_file_row(*file, click, selected);
            }
        }
        begin += count;
    }
}

}  // namespace

void show_tree_rows(const Vault& vault, const TreeFolder& tree, std::optional<FileClick>& click,
                    std::optional<std::uint64_t> selected) {
    // One entry per open level: its folders are drawn first (each open one's content right after
    // its header), then its files.
    struct Level {
        const TreeFolder* folder;
        std::size_t next;
    };
    std::vector<Level> stack{{&tree, 0}};
    while (!stack.empty()) {
        Level& level = stack.back();
        const TreeFolder& here = *level.folder;
        if (level.next < here.folders.size()) {
            const TreeFolder& folder = here.folders[level.next++];
            if (draw_folder_header(folder)) {
                ImGui::Indent();
                stack.push_back({&folder, 0});  // `level` is not used past this point
            }
            continue;
        }
        draw_files(vault, here, click, selected);
        stack.pop_back();
        if (!stack.empty()) ImGui::Unindent();
    }
}

std::string folder_row_label(std::string_view name) { return std::string(ui::ICON_FOLDER) + "  " + std::string(name); }
std::string file_row_label(std::string_view name) { return std::string(ui::ICON_PAGE) + "  " + std::string(name); }

}  // namespace bvd
