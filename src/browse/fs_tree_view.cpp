// Drawing of the drives-and-folders tree. Open state comes from FsTree::expanded every frame, never
// from ImGui's own memory; a click changes the set and shows from the next frame.
#include <imgui.h>

#include "browse/fs_tree.h"
#include "shell/glyphs.h"
#include "shell/probe.h"
#include "shell/texts.h"
#include "shell/theme.h"
#include "shell/unicode_text.h"

namespace bvd {
namespace {

constexpr float FOLDER_TEXT_SIZE = 13.5f;
constexpr float FILE_TEXT_SIZE = 13.0f;
constexpr float FILE_INDENT = 20.0f;

// State for drawing the tree once. folder_node and listing call each other down through the open
// folders, and file_row leaves a clicked container in picked, which stays empty otherwise.
struct TreeDraw {
    FsTree& tree;
    const std::optional<std::filesystem::path> selected_key;
    std::optional<std::filesystem::path> picked;

    void folder_node(const std::filesystem::path& path, const std::filesystem::path& key, const std::string& name);
    void file_row(const FsEntry& entry, const std::filesystem::path& key);
    void listing(const FsListing& listed, const std::filesystem::path& key);
};

std::string root_label(const std::filesystem::path& path) { return lossy_utf8(path.string()); }

void TreeDraw::folder_node(const std::filesystem::path& path, const std::filesystem::path& key,
                           const std::string& name) {
    const bool open = tree.expanded.contains(key);
    const std::string label = std::string(open ? ui::ICON_FOLDER_OPEN : ui::ICON_FOLDER) + "  " + name;

    ImGui::PushID(path.native().data(), path.native().data() + path.native().size());
    ImGui::PushFont(ui::font(ui::Face::Regular, FOLDER_TEXT_SIZE));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::color(ui::TEXT));
    ImGui::SetNextItemOpen(open, ImGuiCond_Always);
    const std::string shown = ui::shown_text(label, ui::Face::Regular, FOLDER_TEXT_SIZE);
    ImGui::TreeNodeEx("node", ImGuiTreeNodeFlags_NoTreePushOnOpen, "%s", shown.c_str());
    const bool clicked = ImGui::IsItemToggledOpen();
    ui::probe_last_item(label, true, ui::color(ui::TEXT), shown);
    ImGui::PopStyleColor();
    ImGui::PopFont();
    // The second click of a double click leaves the folder open, whatever the first one did.
    const bool second_of_double = ImGui::GetIO().MouseClickedLastCount[ImGuiMouseButton_Left] >= 2;
    if (clicked && !(second_of_double && open)) tree.toggle(key);
    if (open) {
        ImGui::Indent();
        if (const FsListing* listed = tree.listing_if_ready(path, key))
            listing(*listed, key);
        else
            ui::label(texts::TREE_LISTING, FILE_TEXT_SIZE, ui::MUTED);  // still being read
        ImGui::Unindent();
    }
    ImGui::PopID();
}

void TreeDraw::file_row(const FsEntry& entry, const std::filesystem::path& key) {
    // Compares keys, so a selected path spelled differently, say with a doubled separator, still
    // matches its row.
    const bool is_selected = selected_key && *selected_key == key;
    ImGui::PushID(entry.path.native().data(), entry.path.native().data() + entry.path.native().size());
    ImGui::Dummy({FILE_INDENT, 0});
    ImGui::SameLine(0, 0);
    const std::string label = std::string(ui::ICON_LOCK) + "  " + entry.name;
    if (ui::name_row_button(label, FILE_TEXT_SIZE, is_selected ? ui::PINK : ui::TEAL)) picked = entry.path;
    ImGui::PopID();
}

// Runs of rows of equal height (files, or closed folders) go through a clipper, so a folder of many
// thousands of entries costs the rows on screen; open folders, found from the open set rather than
// by testing every row, are drawn in full between the runs.
void TreeDraw::listing(const FsListing& listed, const std::filesystem::path& key) {
    const std::vector<FsEntry>& entries = listed.entries;
    const std::vector<std::size_t> open = tree.open_children(listed, key);
    std::size_t i = 0, next_open = 0;
    while (i < entries.size()) {
        // Relies on open being in ascending order: next_open moves on just when its row is
        // reached.
        if (next_open < open.size() && open[next_open] == i) {
            folder_node(entries[i].path, listed.keys[i], entries[i].name);
            ++i;
            ++next_open;
            continue;
        }
        const bool dirs = entries[i].is_dir;
        // A run stops at the next open folder or where folders give way to files. With folders 0
        // to 3, files 4 to 6 and folder 2 open, the pieces are 0-1, 2, 3 and 4-6.
        const std::size_t limit = next_open < open.size() ? open[next_open] : entries.size();
        std::size_t end = i + 1;
        while (end < limit && entries[end].is_dir == dirs) ++end;
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(end - i));
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                // The clipper counts rows from 0 within the run, so the run's start is added back.
                const std::size_t at = i + static_cast<std::size_t>(row);
                if (dirs)
                    folder_node(entries[at].path, listed.keys[at], entries[at].name);
                else
                    file_row(entries[at], listed.keys[at]);
            }
        }
        i = end;
    }
}

}  // namespace

std::optional<std::filesystem::path> show_fs_tree(FsTree& tree, Platform& platform,
                                                  const std::optional<std::filesystem::path>& selected) {
    tree.take_listings();
    TreeDraw draw{tree, selected ? std::optional(path_key(*selected)) : std::nullopt, std::nullopt};

    ImGui::Dummy({0, 10});
    ImGui::Dummy({12, 0});
    ImGui::SameLine(0, 0);
    ui::label(texts::TREE_HEADING, 11, ui::MUTED, ui::Face::SemiBold);
    ImGui::Dummy({0, 4});

    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 size{std::max(avail.x, 64.0f), std::max(avail.y, 64.0f)};
    if (ImGui::BeginChild("fstree", size, false, ImGuiWindowFlags_HorizontalScrollbar)) {
        ImGui::Dummy({0, 2});
        for (const auto& root : fs_roots(platform)) draw.folder_node(root, path_key(root), root_label(root));
    }
    ImGui::EndChild();
    return draw.picked;
}

}  // namespace bvd
