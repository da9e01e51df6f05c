// Drawing of the protected folder's tree: folders as headers that keep their open state by ino, files
// as rows clipped to the visible part of each run.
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

bool draw_folder_header(const TreeNode& node) {
    const std::string label = folder_row_label(node.name);
    push_ino(node.ino);
    ImGui::PushFont(ui::font(ui::Face::Regular, FOLDER_TEXT_SIZE));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::color_vec(ui::TEXT));
    ImGui::SetNextItemOpen(true, ImGuiCond_FirstUseEver);
    // The identity is the ino alone (the label is drawn, not hashed), so a name holding "###"
    // cannot change which state the header finds.
    bool open = ImGui::TreeNodeEx("folder", FOLDER_HEADER_FLAGS, "%s",
                                  ui::shown_text(label, ui::Face::Regular, FOLDER_TEXT_SIZE).c_str());
    if (ImGui::IsItemToggledOpen() && ImGui::GetIO().MouseClickedLastCount[ImGuiMouseButton_Left] >= 2 && !open) {
        // The second click of a double click: the folder stays open, whatever the first one did.
        open = true;
        ImGui::GetStateStorage()->SetInt(ImGui::GetID("folder"), 1);
    }
    ui::probe_last_item(label, true, ui::color(ui::TEXT));
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImGui::PopID();
    return open;
}

void draw_file_row(const TreeNode& node, std::optional<FileClick>& click, std::optional<std::uint64_t> selected) {
    push_ino(node.ino);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + FILE_ROW_INDENT);
    const ui::Rgb colour = selected == node.ino ? ui::PINK : ui::TEAL;
    if (ui::name_row_button(file_row_label(node.name), FILE_TEXT_SIZE, colour)) {
        click = FileClick{node.ino, node.size, std::string(node.name)};
    }
    ImGui::PopID();
}

// Rows of one run of files share one height, so only the visible ones are laid out.
void draw_file_run(const std::vector<TreeNode>& nodes, std::size_t begin, std::size_t end,
                   std::optional<FileClick>& click, std::optional<std::uint64_t> selected) {
    while (begin < end) {
        const std::size_t count = std::min<std::size_t>(end - begin, INT_MAX);
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(count));
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                draw_file_row(nodes[begin + static_cast<std::size_t>(i)], click, selected);
            }
        }
        begin += count;
    }
}

}  // namespace

void show_tree_rows(const std::vector<TreeNode>& nodes, std::optional<FileClick>& click,
                    std::optional<std::uint64_t> selected) {
    struct Level {
        const std::vector<TreeNode>* nodes;
        std::size_t next;
    };
    std::vector<Level> stack{{&nodes, 0}};
    while (!stack.empty()) {
        Level& level = stack.back();
        const std::vector<TreeNode>& here = *level.nodes;
        if (level.next == here.size()) {
            stack.pop_back();
            if (!stack.empty()) ImGui::Unindent();
            continue;
        }
        const TreeNode& node = here[level.next];
        if (node.is_dir) {
            ++level.next;
            if (draw_folder_header(node)) {
                ImGui::Indent();
                stack.push_back({&node.children, 0});
            }
            continue;
        }
        // Folders sort first, so the files of a level form one run.
        std::size_t end = level.next;
        if (node.file_run > 0)
            end = std::min(here.size(), level.next + node.file_run);
        else
            while (end < here.size() && !here[end].is_dir) ++end;
        draw_file_run(here, level.next, end, click, selected);
        level.next = end;
    }
}

std::string folder_row_label(std::string_view name) { return std::string(ui::ICON_FOLDER) + "  " + std::string(name); }
std::string file_row_label(std::string_view name) { return std::string(ui::ICON_PAGE) + "  " + std::string(name); }

}  // namespace bvd
