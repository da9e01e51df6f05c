// Drawing the tree: rows, open state kept by ino, the selected file's highlight, clicks, and trees
// that are damaged, very deep or very wide.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <string>
#include <vector>

#include "folder/folder_screen.h"
#include "shell/theme.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"

namespace bvd {
namespace {

// Builds an index entry from the five fields these tests care about; anything else in `Node` keeps
// its default. Folders leave `size` at 0.
Node node(std::uint64_t ino, std::uint64_t parent, std::string name, bool is_dir, std::uint64_t size = 0) {
    Node n;
    n.ino = ino;
    n.parent = parent;
    n.name = std::move(name);
    n.is_dir = is_dir;
    n.size = size;
    return n;
}

// Sends the nodes through `load_index` rather than filling the vault by hand, so the tests draw
// what loading makes of them. The check is an EXPECT because an ASSERT can't be used in a function
// that returns a value: a refused index fails the test but still returns the vault.
Vault vault_of(std::vector<Node> nodes) {
    Vault vault;
    IndexFile index;
    index.nodes = std::move(nodes);
    EXPECT_TRUE(load_index(vault, index));
    return vault;
}

// Reads the rows back from the last drawn frame, in drawing order. A row is recognised by the icon
// its label starts with, so other widgets are left out, and so are rows that were not laid out.
std::vector<std::string> row_labels(const testing::UiHarness& ui) {
    std::vector<std::string> rows;
    for (const auto& item : ui.probe().items) {
        if (item.label.starts_with(ui::ICON_FOLDER) || item.label.starts_with(ui::ICON_PAGE)) rows.push_back(item.label);
    }
    return rows;
}

// The tree drawn alone, the way the tree column draws it, with the click slot of one frame.
class TreeRowsTest : public ::testing::Test {
protected:
    // The vault is replaced first because the tree is built from it. A test may call this twice;
    // `selected` and `clicks` are not reset.
    void use(std::vector<Node> nodes) {
        vault = vault_of(std::move(nodes));
        tree = build_tree(vault);
    }
    // The slot is new in each frame, so one frame adds at most one click. The lambda reaches
    // members declared below it through `this`, which works because it first runs in a test body,
    // when they all exist. The child's name ends up in its ImGui window name, which the scrolling
    // test searches for.
    std::function<void()> draw = [this] {
        std::optional<FileClick> slot;
        ImGui::BeginChild("tree");
        show_tree_rows(vault, tree, slot, selected);
        ImGui::EndChild();
        if (slot) clicks.push_back(*slot);
    };

    testing::UiHarness ui;
    Vault vault;
    TreeFolder tree;
    // An ino, not a name or a row number; empty means that no row is highlighted.
    std::optional<std::uint64_t> selected;
    std::vector<FileClick> clicks;
};

TEST_F(TreeRowsTest, SameNamesInTwoFoldersAreToldApartByIno) {
    // "dos" sorts before "uno", so the first "nota.txt" drawn is ino 5 and the second is ino 4,
    // the reverse of their order in this list.
    use({node(2, 1, "uno", true), node(3, 1, "dos", true), node(4, 2, "nota.txt", false, 10),
         node(5, 3, "nota.txt", false, 20)});
    ui.frame(draw);
    EXPECT_EQ(row_labels(ui), (std::vector<std::string>{folder_row_label("dos"), file_row_label("nota.txt"),
                                                         folder_row_label("uno"), file_row_label("nota.txt")}));

    selected = 4;  // the one in "uno", drawn second
    ui.frame(draw);
    std::vector<ImU32> colours;
    for (const auto& item : ui.probe().items)
        if (item.label == file_row_label("nota.txt")) colours.push_back(item.colour);
    // With ino 4 selected, the first row (ino 5) keeps the plain file colour and the second gets
    // the highlight. A match by name would have coloured both.
    EXPECT_EQ(colours, (std::vector<ImU32>{ui::color(ui::TEAL), ui::color(ui::PINK)}));

    // Clicking the highlighted row reports it again.
    const auto& items = ui.probe().items;
    // Searched from the back, because the label fits both rows and the last one drawn is ino 4.
    // For the same reason the click below goes by position and not by label.
    const auto second = std::find_if(items.rbegin(), items.rend(),
                                     [](const ui::ProbeItem& i) { return i.label == file_row_label("nota.txt"); });
    ui.click_at({(second->min.x + second->max.x) / 2, (second->min.y + second->max.y) / 2}, draw);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], (FileClick{4, 10, "nota.txt"}));
}

TEST_F(TreeRowsTest, NamesHoldingImGuiIdMarkersAreShownWholeAndClickTheirOwnFile) {
    // ImGui hides what follows "##" in a label and takes the ID from "###" onwards, so names like
    // these would lose text or share an ID if passed as plain labels. In byte order '#' comes
    // before 'a', and "a" before the longer "a##b.txt".
    use({node(2, 1, "a##b.txt", false, 1), node(3, 1, "a", false, 2), node(4, 1, "###", false, 3)});
    ui.frame(draw);
    EXPECT_EQ(row_labels(ui), (std::vector<std::string>{file_row_label("###"), file_row_label("a"),
                                                         file_row_label("a##b.txt")}));
    ui.click(file_row_label("a##b.txt"), draw);
    ui.click(file_row_label("###"), draw);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0], (FileClick{2, 1, "a##b.txt"}));
    EXPECT_EQ(clicks[1], (FileClick{4, 3, "###"}));
}

TEST_F(TreeRowsTest, FoldersStartOpenAndKeepTheirStateByIno) {
    // A chain of a, then b, then hondo.txt, with raiz.txt beside it at the root: closing "a" must
    // hide the first branch and leave the second alone.
    use({node(2, 1, "a", true), node(3, 2, "b", true), node(4, 3, "hondo.txt", false, 1),
         node(5, 1, "raiz.txt", false, 2)});
    ui.frame(draw);
    EXPECT_TRUE(ui.shows(file_row_label("hondo.txt"))) << "every level is open the first time";

    ui.click(folder_row_label("a"), draw);
    EXPECT_TRUE(clicks.empty()) << "a folder is never reported as a click";
    ui.frame(draw);
    EXPECT_FALSE(ui.shows(folder_row_label("b")));
    EXPECT_TRUE(ui.shows(file_row_label("raiz.txt")));
    ui.frames(2, draw);
    EXPECT_FALSE(ui.shows(folder_row_label("b"))) << "a closed folder stays closed";

    ui.click(folder_row_label("a"), draw);
    ui.frame(draw);
    EXPECT_TRUE(ui.shows(file_row_label("hondo.txt"))) << "its children kept their own open state";
}

// Two clicks in quick succession, in the same place: a double click to the toolkit.
void double_click(testing::UiHarness& ui, const ui::ProbeItem& item, const std::function<void()>& draw) {
    // Worked out before the first click, since `item` may refer to the last frame's probe and
    // clicking draws new frames.
    const ImVec2 at{(item.min.x + item.max.x) / 2, (item.min.y + item.max.y) / 2};
    ui.click_at(at, draw);
    ui.click_at(at, draw);
}

TEST_F(TreeRowsTest, ADoubleClickLeavesAFolderOpen) {
    use({node(2, 1, "a", true), node(3, 2, "dentro.txt", false, 1)});
    ui.frame(draw);
    // Closed by a single click, then double-clicked: open, as the user meant.
    ui.click(folder_row_label("a"), draw);
    // Idle frames keep this single click from being paired with the double click that follows.
    ui.frames(30, draw);
    ASSERT_FALSE(ui.shows(file_row_label("dentro.txt")));
    // From closed, two plain toggles would open the folder and close it again, so the pair has to
    // count differently from two separate clicks.
    double_click(ui, *ui.find(folder_row_label("a")), draw);
    ui.frames(2, draw);
    EXPECT_TRUE(ui.shows(file_row_label("dentro.txt"))) << "the second click closed it again";
    // Double-clicked while open: still open.
    ui.frames(30, draw);
    double_click(ui, *ui.find(folder_row_label("a")), draw);
    ui.frames(2, draw);
    EXPECT_TRUE(ui.shows(file_row_label("dentro.txt")));
    EXPECT_TRUE(clicks.empty());
}

TEST_F(TreeRowsTest, LoopingIndexDrawsAFiniteTree) {
    // Ino 2 appears twice, as "a" under the root and as "back" under b, so following children by
    // ino goes 2, 3, 2 and so on. The tree must stop at "back" and draw it without children, which
    // gives three rows.
    use({node(2, 1, "a", true), node(3, 2, "b", true), node(2, 3, "back", true)});
    ui.frames(2, draw);
    EXPECT_EQ(row_labels(ui), (std::vector<std::string>{folder_row_label("a"), folder_row_label("b"),
                                                         folder_row_label("back")}));
}

TEST_F(TreeRowsTest, TenThousandLevelsDraw) {
    constexpr std::uint64_t DEPTH = 10'000;
    std::vector<Node> nodes;
    // Each folder is the parent of the next: i = 0 gives ino 2 under the root, i = 1 gives ino 3
    // under 2, and the last is ino 10,001, which holds the file.
    for (std::uint64_t i = 0; i < DEPTH; ++i) nodes.push_back(node(2 + i, i == 0 ? ROOT_INO : 1 + i, "d", true));
    nodes.push_back(node(2 + DEPTH, 1 + DEPTH, "fondo.txt", false, 5));
    use(std::move(nodes));
    ui.frames(2, draw);
    EXPECT_TRUE(ui.shows(file_row_label("fondo.txt")));
    EXPECT_EQ(row_labels(ui).size(), DEPTH + 1);
}

// 100,000 files in one folder: only the rows in view are laid out, the others only take their
// place, so scrolling reaches the last one at its own position.
TEST_F(TreeRowsTest, LongRunsOfFilesLayOutOnlyTheVisibleRows) {
    constexpr int FILES = 100'000;
    std::vector<Node> nodes{node(2, 1, "carpeta", true)};
    for (int i = 0; i < FILES; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%06d.txt", i);
        // Zero-padded names make byte order the same as number order. Ino and size both follow
        // from `i`, so the last file must report ino 100,009 and size 99,999.
        nodes.push_back(node(10 + i, 1, name, false, static_cast<std::uint64_t>(i)));
    }
    use(std::move(nodes));
    ui.frames(2, draw);
    const auto rows = row_labels(ui);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_LT(rows.size(), 200u);
    EXPECT_EQ(rows[0], folder_row_label("carpeta"));
    EXPECT_EQ(rows[1], file_row_label("f000000.txt"));
    EXPECT_EQ(rows[2], file_row_label("f000001.txt"));

    // Same row pitch as a short run drawn without clipping.
    const float first_y = ui.find(file_row_label("f000000.txt"))->min.y;
    const float pitch = ui.find(file_row_label("f000001.txt"))->min.y - first_y;
    EXPECT_GT(pitch, 0.0f);

    // Scroll the tree to its end: the last file is drawn at the place the whole run reserves.
    ImGuiWindow* tree_window = nullptr;
    // ImGui names a child window after its parent, then a slash, the child's own name and an ID,
    // hence the search for a part of the name.
    for (ImGuiWindow* w : ui.context()->Windows)
        if (std::string_view(w->Name).find("/tree_") != std::string_view::npos) tree_window = w;
    ASSERT_NE(tree_window, nullptr);
    ImGui::SetCurrentContext(ui.context());
    // The call only stores a scroll target, which ImGui applies when the window next begins, so
    // frames must be drawn before looking for the last row.
    ImGui::SetScrollY(tree_window, tree_window->ScrollMax.y);
    ui.frames(2, draw);
    const auto* last = ui.find(file_row_label("f099999.txt"));
    ASSERT_NE(last, nullptr);
    // `first_y` was measured unscrolled. With a pitch of 20 and a first row at 50, the last one
    // would lie at 50 + 20 * 99,999 = 2,000,030, less the scroll.
    const float expected_y = first_y + pitch * (FILES - 1) - tree_window->Scroll.y;
    EXPECT_NEAR(last->min.y, expected_y, 2.0f);  // floats at millions of points

    ui.click(file_row_label("f099999.txt"), draw);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], (FileClick{10 + FILES - 1, FILES - 1, "f099999.txt"}));
}

TEST_F(TreeRowsTest, ClippedRunKeepsTheLookOfAShortRun) {
    use({node(2, 1, "carpeta", true), node(3, 1, "f000000.txt", false), node(4, 1, "f000001.txt", false)});
    ui.frame(draw);
    const float short_pitch = ui.find(file_row_label("f000001.txt"))->min.y - ui.find(file_row_label("f000000.txt"))->min.y;
    // Copied by value, because the long run is drawn before the comparison.
    const ImVec2 short_first = ui.find(file_row_label("f000000.txt"))->min;

    std::vector<Node> many{node(2, 1, "carpeta", true)};
    for (int i = 0; i < 5000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%06d.txt", i);
        many.push_back(node(10 + i, 1, name, false));
    }
    use(std::move(many));
    ui.frames(2, draw);
    const float long_pitch = ui.find(file_row_label("f000001.txt"))->min.y - ui.find(file_row_label("f000000.txt"))->min.y;
    // Exact but for float rounding, unlike the 2 points allowed at the far end of the long list,
    // since these rows sit at the top.
    EXPECT_FLOAT_EQ(short_pitch, long_pitch);
    EXPECT_FLOAT_EQ(ui.find(file_row_label("f000000.txt"))->min.x, short_first.x);
    EXPECT_FLOAT_EQ(ui.find(file_row_label("f000000.txt"))->min.y, short_first.y);
}

}  // namespace
}  // namespace bvd
