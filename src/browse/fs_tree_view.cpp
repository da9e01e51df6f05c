// Drawing of the drives-and-folders tree. Open state comes from FsTree::expanded every frame, never
// from ImGui's own memory; a click changes the set and shows from the next frame.
#include <imgui.h>

#include "browse/fs_tree.h"
#include "shell/unicode_text.h"
#include "shell/probe.h"
#include "shell/theme.h"

namespace bvd {
namespace {

constexpr float FOLDER_TEXT_SIZE = 13.5f;
constexpr float FILE_TEXT_SIZE = 13.0f;
constexpr float FILE_INDENT = 20.0f;

struct TreeDraw {
    FsTree& tree;
    const std::optional<std::filesystem::path> selected_key;
    std::optional<std::filesystem::path> picked;

    void folder_node(const std::filesystem::path& path, bool root);
    void file_row(const FsEntry& entry);
    void listing(const std::vector<FsEntry>& entries);
};

std::string folder_label(const std::filesystem::path& path, bool root) {
    if (root || !path.has_filename()) return lossy_utf8(path.string());
    return lossy_utf8(path.filename().string());
}

void TreeDraw::folder_node(const std::filesystem::path& path, bool root) {
    const bool open = tree.is_expanded(path);
    const std::string label =
        std::string(open ? ui::ICON_FOLDER_OPEN : ui::ICON_FOLDER) + "  " + folder_label(path, root);

    ImGui::PushID(path.native().data(), path.native().data() + path.native().size());
    ImGui::PushFont(ui::font(ui::Face::Regular, FOLDER_TEXT_SIZE));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::color(ui::TEXT));
    ImGui::SetNextItemOpen(open, ImGuiCond_Always);
    ImGui::TreeNodeEx("node", ImGuiTreeNodeFlags_NoTreePushOnOpen, "%s", label.c_str());
    const bool clicked = ImGui::IsItemToggledOpen();
    ui::probe_last_item(label, true, ui::color(ui::TEXT));
    ImGui::PopStyleColor();
    ImGui::PopFont();
    if (clicked) tree.toggle(path);
    if (open) {
        ImGui::Indent();
        listing(tree.listing(path));
        ImGui::Unindent();
    }
    ImGui::PopID();
}

void TreeDraw::file_row(const FsEntry& entry) {
    const bool is_selected = selected_key && *selected_key == path_key(entry.path);
    ImGui::PushID(entry.path.native().data(), entry.path.native().data() + entry.path.native().size());
    ImGui::Dummy({FILE_INDENT, 0});
    ImGui::SameLine(0, 0);
    const std::string label = std::string(ui::ICON_LOCK) + "  " + entry.name;
    if (ui::name_row_button(label, FILE_TEXT_SIZE, is_selected ? ui::PINK : ui::TEAL)) picked = entry.path;
    ImGui::PopID();
}

// Rows of equal height (files, or closed folders) are drawn through a clipper so that a folder of
// many thousands of entries costs only the rows on screen. Open folders are drawn in full.
void TreeDraw::listing(const std::vector<FsEntry>& entries) {
    std::size_t i = 0;
    while (i < entries.size()) {
        if (entries[i].is_dir && tree.is_expanded(entries[i].path)) {
            folder_node(entries[i].path, false);
            ++i;
            continue;
        }
        const bool dirs = entries[i].is_dir;
        std::size_t end = i + 1;
        while (end < entries.size() && entries[end].is_dir == dirs && !(dirs && tree.is_expanded(entries[end].path)))
            ++end;
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(end - i));
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                const FsEntry& entry = entries[i + static_cast<std::size_t>(row)];
                if (dirs)
                    folder_node(entry.path, false);
                else
                    file_row(entry);
            }
        }
        i = end;
    }
}

}  // namespace

std::optional<std::filesystem::path> show_fs_tree(FsTree& tree, Platform& platform,
                                                  const std::optional<std::filesystem::path>& selected) {
    TreeDraw draw{tree, selected ? std::optional(path_key(*selected)) : std::nullopt, std::nullopt};

    ImGui::Dummy({0, 10});
    ImGui::Dummy({12, 0});
    ImGui::SameLine(0, 0);
    ui::label("UNIDADES Y CARPETAS", 11, ui::MUTED, ui::Face::SemiBold);
    ImGui::Dummy({0, 4});

    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 size{std::max(avail.x, 64.0f), std::max(avail.y, 64.0f)};
    if (ImGui::BeginChild("fstree", size, false, ImGuiWindowFlags_HorizontalScrollbar)) {
        ImGui::Dummy({0, 2});
        for (const auto& root : fs_roots(platform)) draw.folder_node(root, true);
    }
    ImGui::EndChild();
    return draw.picked;
}

}  // namespace bvd
