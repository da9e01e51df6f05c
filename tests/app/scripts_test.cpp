// Real names in every script the users write, each drawn by the real screens with its own glyphs:
// in the drives tree, the protected folder's tree, the pane's title and a text preview. Checked
// through the widget probe (what was drawn, in display form) and the font lookups (a glyph of its
// own in the font it was drawn with, never the replacement glyph).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <utf8proc.h>

#include "app/app.h"
#include "browse/fs_tree.h"
#include "folder/folder_tree.h"
#include "shell/display_text.h"
#include "shell/theme.h"
#include "support/fixture_writer.h"
#include "support/folder_fixture.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"
#include "support/ui/settle.h"
#include "support/ui/task_wait.h"
#include "scripts_test_table.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;
using ui::Face;
using namespace script_table;

constexpr std::string_view PASSPHRASE = "clave";

class EveryScript : public ::testing::Test {
protected:
    void show(int count = 3) { ui.frames(count, draw, false); }
    const ui::ProbeItem* drawn(std::string_view label) const {
        const ui::ProbeItem* item = ui.find(label);
        EXPECT_NE(item, nullptr) << "\"" << label << "\" is not drawn";
        return item;
    }
    // The last item of that label: the preview's line, below a title that may read the same.
    const ui::ProbeItem* drawn_last(std::string_view label) const {
        const ui::ProbeItem* last = nullptr;
        for (const ui::ProbeItem& item : ui.probe().items)
            if (item.label == label) last = &item;
        EXPECT_NE(last, nullptr) << "\"" << label << "\" is not drawn";
        return last;
    }

    fixtures::TempDir scratch;
    testing::FakePlatform platform;
    testing::UiHarness ui;
    DecryptorApp app{platform, 1.0f};
    FrameInput input;
    std::function<void()> draw = [this] { app.update(input); };
};

TEST_F(EveryScript, DrivesTreeTitleAndTextPreview) {
    platform.volumes = {scratch.path()};
    for (const Script& s : scripts()) {
        fixtures::write_file(scratch / (s.name + ".bvd"),
                             fixtures::simple_container(PASSPHRASE, fixtures::bytes_of(s.name + "\n" + s.name + "\n"), s.name));
        fs::create_directory(scratch / s.name.substr(0, s.name.size() - 4));
    }
    app.explore.tree = FsTree{};
    app.explore.tree.expanded.insert(path_key(scratch.path()));
    app.mode = AppMode::Explore;
    ui.set_display_size({1400, 1000});
    show();
    // The folder is read off the frame.
    ASSERT_TRUE(testing::run_until([&] { return !app.explore.tree.listing_pending(); }, [&] { show(1); }));
    show();
    for (const Script& s : scripts()) {
        SCOPED_TRACE(s.what);
        const std::string file_row = std::string(ui::ICON_LOCK) + "  " + s.name + ".bvd";
        if (const ui::ProbeItem* row = drawn(file_row)) {
            expect_own_glyphs(row->shown, Face::Regular, 13, "drives tree, file");
            EXPECT_EQ(row->shown, display_text(file_row));
        }
        // A folder row is a tree node of the toolkit's: its label drawn in display form.
        const std::string folder_row = std::string(ui::ICON_FOLDER) + "  " + s.name.substr(0, s.name.size() - 4);
        if (const ui::ProbeItem* row = drawn(folder_row)) {
            expect_own_glyphs(row->shown, Face::Regular, 13.5f, "drives tree, folder");
            EXPECT_EQ(row->shown, display_text(folder_row));
        }

        app.explore.pick_container(scratch / (s.name + ".bvd"));
        app.explore.passphrase.assign(PASSPHRASE);
        app.explore.open_selected();
        ASSERT_TRUE(testing::run_until([&] { return !app.explore.busy(); }, [&] { show(1); }));
        ASSERT_TRUE(app.explore.opened) << app.explore.status.message;
        show();
        // The pane's title, and the name stored in the container beside "Extraer".
        const std::string title = display_text(s.name + ".bvd");
        if (const ui::ProbeItem* t = drawn(title)) expect_own_glyphs(t->shown, Face::SemiBold, 15, "pane title");
        const std::string original = display_text(s.name);
        if (const ui::ProbeItem* o = drawn(original)) {
            expect_own_glyphs(o->shown, Face::Regular, 13, "original name");
            expect_display_form(s, o->shown);
        }
        // The text preview: a line of the text, drawn in the monospace face.
        if (const ui::ProbeItem* line = drawn_last(compose_for_display(s.name))) {
            expect_own_glyphs(line->shown, Face::Mono, 12.5f, "text preview");
            EXPECT_EQ(line->shown, display_text(s.name));
        }
    }
}

TEST_F(EveryScript, ProtectedFolderTreeAndTitle) {
    test::FolderRecipe recipe;
    recipe.passphrase = std::string(PASSPHRASE);
    std::uint64_t ino = 2;
    std::vector<std::uint64_t> inos;
    for (const Script& s : scripts()) {
        const std::uint64_t folder = ino++;
        recipe.nodes.push_back(test::folder_node(folder, 1, s.name.substr(0, s.name.size() - 4)));
        inos.push_back(ino);
        recipe.nodes.push_back(test::file_node(ino++, folder, s.name, fixtures::bytes_of(s.name + "\n")));
    }
    test::write_folder(scratch / "store", recipe);
    app.mode = AppMode::Drop;
    app.drop_mode = DropMode::ProtectedFolder;
    app.folder.chosen = scratch / "store";
    app.folder.passphrase.assign(PASSPHRASE);
    app.folder.unlock();
    testing::finish_tasks(app.folder);
    ASSERT_TRUE(app.folder.vault) << app.folder.status.message;
    ui.set_display_size({1400, 1600});
    show();
    for (std::size_t i = 0; i < scripts().size(); ++i) {
        const Script& s = scripts()[i];
        SCOPED_TRACE(s.what);
        const std::string header = folder_row_label(s.name.substr(0, s.name.size() - 4));
        if (const ui::ProbeItem* h = drawn(header)) {
            expect_own_glyphs(h->shown, Face::Regular, 13.5f, "folder tree, folder");
            EXPECT_EQ(h->shown, display_text(header));
        }
        const std::string row = file_row_label(s.name);
        if (const ui::ProbeItem* r = drawn(row)) {
            expect_own_glyphs(r->shown, Face::Regular, 13, "folder tree, file");
            EXPECT_EQ(r->shown, display_text(row));
        }
        app.folder.load_preview({inos[i], s.name.size() + 1, s.name});
        ASSERT_TRUE(testing::settle_preview(app.folder));
        show();
        if (const ui::ProbeItem* t = drawn(display_text(s.name))) {
            expect_own_glyphs(t->shown, Face::SemiBold, 15, "folder pane title");
            expect_display_form(s, t->shown);
        }
        if (const ui::ProbeItem* line = drawn_last(compose_for_display(s.name)))
            expect_own_glyphs(line->shown, Face::Mono, 12.5f, "folder text preview");
    }
}

}  // namespace
}  // namespace bvd

namespace bvd {
namespace {

using namespace script_table;

// For the scripted end-to-end run (tests/e2e/every_script.sh): with BVD_EXPLORE_DIR, a container per
// script named in it, each holding a text of every name, is written there; with BVD_LAYOUT_OUT the
// places the run clicks and looks at ("name x y", and the rectangles "rect NAME x0 y0 x1 y1").
TEST(EveryScriptLayout, RowsAndPreviewAtTheStartSize) {
    const char* dir = std::getenv("BVD_EXPLORE_DIR");
    fixtures::TempDir temp;
    const fs::path folder = dir ? fs::path(dir) : temp.path();
    fs::create_directories(folder);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    std::string all;
    for (const Script& s : scripts()) all += s.name + "\n";
    for (const Script& s : scripts())
        fixtures::write_file(folder / (s.name + ".bvd"), fixtures::simple_container(PASSPHRASE, fixtures::bytes_of(all), s.name));

    testing::FakePlatform platform;
    testing::UiHarness ui({960, 660});
    DecryptorApp app(platform, 1.0f);
    FrameInput input;
    const auto draw = [&] { app.update(input); };
    ui.frames(3, draw, false);
    ASSERT_TRUE(testing::run_until([&] { return !app.explore.tree.listing_pending(); }, [&] { ui.frame(draw, false); }));
    ui.frames(2, draw, false);
    std::ofstream out(std::getenv("BVD_LAYOUT_OUT") ? std::getenv("BVD_LAYOUT_OUT") : "/dev/null");
    const auto centre = [&](const char* name, const ui::ProbeItem& item) {
        out << name << ' ' << static_cast<int>((item.min.x + item.max.x) / 2) << ' '
            << static_cast<int>((item.min.y + item.max.y) / 2) << '\n';
    };
    const auto rect = [&](const std::string& name, const ui::ProbeItem& item) {
        out << "rect " << name << ' ' << static_cast<int>(item.min.x) << ' ' << static_cast<int>(item.min.y) << ' '
            << static_cast<int>(item.max.x) << ' ' << static_cast<int>(item.max.y) << '\n';
    };
    // Sorted by their bytes, the Korean and emoji rows come last, below the tree's visible part
    // (which ends above the horizontal scroll bar, about 620 points down).
    std::size_t rows = 0;
    for (std::size_t i = 0; i < scripts().size(); ++i) {
        const ui::ProbeItem* row = ui.find(std::string(ui::ICON_LOCK) + "  " + scripts()[i].name + ".bvd");
        if (row == nullptr || row->max.y > 610) continue;
        rect("row" + std::to_string(i), *row);
        ++rows;
    }
    EXPECT_GE(rows, scripts().size() - 2);
    const std::string japanese = std::string(ui::ICON_LOCK) + "  " + scripts()[5].name + ".bvd";
    centre("row", *ui.find(japanese));
    ui.click(japanese, draw, false);
    ui.frame(draw, false);
    const ui::ProbeItem* field = ui.find("##explore-passphrase");
    ASSERT_NE(field, nullptr);
    centre("passphrase", *field);
    ui.type_into("##explore-passphrase", std::string(PASSPHRASE), draw, false);
    centre("open", *ui.find("Abrir"));
    ui.click("Abrir", draw, false);
    ASSERT_TRUE(testing::run_until([&] { return !app.explore.busy(); }, [&] { ui.frame(draw, false); }));
    ui.frames(3, draw, false);
    ASSERT_TRUE(app.explore.opened) << app.explore.status.message;
    for (std::size_t i = 0; i < scripts().size(); ++i) {
        const ui::ProbeItem* line = nullptr;
        for (const ui::ProbeItem& item : ui.probe().items)
            if (item.label == compose_for_display(scripts()[i].name)) line = &item;  // the preview's, drawn last
        ASSERT_NE(line, nullptr) << scripts()[i].what;
        rect("line" + std::to_string(i), *line);
    }
    fs::current_path(previous);
}

}  // namespace
}  // namespace bvd
