// Every script where the content is large: names of 255 bytes shortened in the middle and whole in
// their tooltip, texts whose characters come after the piece the first frame lays out, a 512 KiB
// Chinese text, and a folder's file rows read on demand far down its list. What is drawn is checked
// through the widget probe and the font lookups, as in scripts_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <utf8proc.h>

#include "app/app.h"
#include "folder/folder_tree.h"
#include "shell/display_text.h"
#include "shell/glyphs.h"
#include "shell/long_text.h"
#include "shell/theme.h"
#include "shell/unicode_text.h"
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
constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";

std::string stem(const Script& s) { return s.name.substr(0, s.name.size() - 4); }

bool right_to_left(const Script& s) { return std::string_view(s.what) == "Hebrew" || std::string_view(s.what) == "Arabic"; }

// A name of exactly 255 bytes: the script's words again and again, then `extension`. Every repeat is
// whole, so the name's own characters and marks are intact; the gap left is filled with "_".
std::string longest_name(const Script& s, std::string_view extension) {
    const std::string word = stem(s) + " ";
    std::string name;
    while (name.size() + word.size() + extension.size() <= 255) name += word;
    name.resize(255 - extension.size(), '_');
    return name + std::string(extension);
}

bool is_mark(char32_t cp) {
    const auto c = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
    return c == UTF8PROC_CATEGORY_MN || c == UTF8PROC_CATEGORY_MC || c == UTF8PROC_CATEGORY_ME;
}

// `shown` is `whole` (a display form) shortened in the middle: its start, "…", its end, each cut
// between two whole characters, a letter never parted from its marks.
void expect_cut_between_characters(std::string_view shown, std::string_view whole) {
    ASSERT_TRUE(is_valid_utf8(shown));
    const std::size_t at = shown.find(ELLIPSIS);
    ASSERT_NE(at, std::string_view::npos) << "not shortened: " << shown;
    const std::string_view head = shown.substr(0, at), tail = shown.substr(at + ELLIPSIS.size());
    EXPECT_EQ(tail.find(ELLIPSIS), std::string_view::npos);
    ASSERT_TRUE(whole.starts_with(head)) << shown;
    ASSERT_TRUE(whole.ends_with(tail)) << shown;
    ASSERT_LT(head.size() + tail.size(), whole.size());
    // is_valid_utf8 of each side: neither cut falls inside a sequence of bytes.
    EXPECT_TRUE(is_valid_utf8(head));
    EXPECT_TRUE(is_valid_utf8(tail));
    const std::u32string after_head = code_points(whole.substr(head.size()));
    EXPECT_FALSE(is_mark(after_head.front())) << "the start kept a letter without its mark: " << shown;
    if (!tail.empty()) {
        EXPECT_FALSE(is_mark(code_points(tail).front())) << "the end starts with a lone mark: " << shown;
    }
}

class LongScripts : public ::testing::Test {
protected:
    void show(int count = 3) { ui.frames(count, draw, false); }

    // The shortened form of `whole` drawn this frame (its start and end around "…").
    const ui::ProbeItem* shortened(std::string_view whole) const {
        for (const ui::ProbeItem& item : ui.probe().items) {
            const std::size_t at = item.shown.find(ELLIPSIS);
            if (at == 0 || at == std::string::npos || item.label != item.shown) continue;
            const std::string_view shown = item.shown;
            if (whole.starts_with(shown.substr(0, at)) && whole.ends_with(shown.substr(at + ELLIPSIS.size())))
                return &item;
        }
        return nullptr;
    }

    // A name drawn in a room too small for it: shortened between whole characters, its extension in
    // view on the side the line ends, every glyph its own; hovered, the tooltip has it whole. Where
    // the room holds it whole (`may_fit`), it is drawn whole instead. With `centred_with`, the name
    // is centred as that button is.
    void expect_fitted(const Script& s, std::string_view name, std::string_view extension, Face face, float size,
                       const char* where, bool may_fit = false, const char* centred_with = nullptr) {
        SCOPED_TRACE(where);
        const std::string whole = display_text(name);
        const ui::ProbeItem* item = shortened(whole);
        if (item == nullptr && may_fit) {
            item = ui.find(whole);
            ASSERT_NE(item, nullptr) << "the name is drawn neither whole nor shortened";
            EXPECT_LE(item->max.x, ImGui::GetIO().DisplaySize.x) << "drawn whole past the window";
        }
        ASSERT_NE(item, nullptr) << "no shortened form of the name is drawn";
        const std::string shown = item->shown;
        expect_own_glyphs(shown, face, size, where);
        if (centred_with != nullptr) {
            const ui::ProbeItem* button = ui.find(centred_with);
            ASSERT_NE(button, nullptr);
            EXPECT_NEAR((item->min.x + item->max.x) / 2, (button->min.x + button->max.x) / 2, 2.0f) << "not centred";
        }
        const std::string dot_extension = "." + std::string(extension);
        if (right_to_left(s))
            EXPECT_TRUE(shown.starts_with(std::string(extension) + ".")) << "the extension left the line's end: " << shown;
        else
            EXPECT_TRUE(shown.ends_with(dot_extension)) << "the extension left the line's end: " << shown;
        if (shown == whole) return;
        expect_cut_between_characters(shown, whole);

        ui.wheel_at({item->min.x + 4, (item->min.y + item->max.y) / 2}, 0, draw, false);
        const ui::ProbeItem* tip = ui.find_containing("tooltip:");
        ASSERT_NE(tip, nullptr) << "no tooltip over the shortened name";
        EXPECT_EQ(tip->label, "tooltip:" + std::string(name));
        EXPECT_EQ(tip->shown, whole);
        expect_own_glyphs_in(tip->shown, ImGui::GetIO().FontDefault, "tooltip");
        ui.wheel_at({1, 1}, 0, draw, false);  // the mouse away again
    }

    fixtures::TempDir scratch;
    testing::FakePlatform platform;
    testing::UiHarness ui;
    DecryptorApp app{platform, 1.0f};
    FrameInput input;
    std::function<void()> draw = [this] { app.update(input); };
};

TEST_F(LongScripts, NamesOf255BytesShortenBetweenWholeCharactersWithTheirTooltip) {
    for (const Script& s : scripts()) {
        SCOPED_TRACE(s.what);
        const std::string stored = longest_name(s, ".txt");
        const std::string disk = longest_name(s, ".bvd");
        ASSERT_EQ(stored.size(), 255u);
        const fs::path container = scratch / disk;
        fixtures::write_file(container, fixtures::simple_container(PASSPHRASE, fixtures::bytes_of("hola\n"), stored));

        // Explorar: the pane's title and the name stored in the container.
        app.mode = AppMode::Explore;
        app.explore.pick_container(container);
        app.explore.passphrase.assign(PASSPHRASE);
        app.explore.open_selected();
        ASSERT_TRUE(testing::run_until([&] { return !app.explore.busy(); }, [&] { show(1); }));
        ASSERT_TRUE(app.explore.opened) << app.explore.status.message;
        show();
        expect_fitted(s, disk, "bvd", Face::SemiBold, 15, "Explorar, title");
        expect_fitted(s, stored, "txt", Face::Regular, 13, "Explorar, original name");

        // Un archivo: the chosen file.
        app.mode = AppMode::Drop;
        app.drop_mode = DropMode::SingleFile;
        app.single.choose_file(container);
        show();
        expect_fitted(s, disk, "bvd", Face::Regular, 13, "Un archivo, chosen file", true, "Elegir archivo\xE2\x80\xA6");

        // Carpeta protegida: the chosen folder, then a file's title in the preview column.
        test::FolderRecipe recipe;
        recipe.passphrase = std::string(PASSPHRASE);
        recipe.nodes = {test::file_node(2, 1, stored, fixtures::bytes_of("hola\n"))};
        const std::string folder_name = longest_name(s, ".dir");
        test::write_folder(scratch / folder_name, recipe);
        app.drop_mode = DropMode::ProtectedFolder;
        app.folder.vault.reset();
        app.folder.tree = {};
        app.folder.selected.reset();
        app.folder.chosen = scratch / folder_name;
        show();
        expect_fitted(s, folder_name, "dir", Face::Regular, 13, "Carpeta protegida, chosen folder", true,
                      "Elegir carpeta\xE2\x80\xA6");
        app.folder.passphrase.assign(PASSPHRASE);
        app.folder.unlock();
        testing::finish_tasks(app.folder);
        ASSERT_TRUE(app.folder.vault) << app.folder.status.message;
        app.folder.load_preview({2, 5, stored});
        ASSERT_TRUE(testing::settle_preview(app.folder));
        show();
        expect_fitted(s, stored, "txt", Face::SemiBold, 15, "Carpeta protegida, title");
    }
}

// Every room a 255-byte name can be given, in the faces names are drawn in: the shortened form is
// never wider than the room, and never parts a letter from its marks.
TEST_F(LongScripts, EveryCutOfALongNameKeepsWholeCharacters) {
    // The glyphs of the names first, so the advances are the real ones.
    const auto draw_names = [&] {
        for (const Script& s : scripts()) {
            ui::label(longest_name(s, ".txt"), 13, ui::TEXT);
            ui::label(longest_name(s, ".txt"), 15, ui::TEXT, Face::SemiBold);
        }
    };
    ui.frames(2, draw_names);
    for (const auto& [face, size] : {std::pair{Face::Regular, 13.0f}, std::pair{Face::SemiBold, 15.0f}}) {
        const GlyphAdvance advance = ui::glyph_advance(ui::font(face, size));
        for (const Script& s : scripts()) {
            SCOPED_TRACE(s.what);
            const std::string whole = display_text(longest_name(s, ".txt"));
            float full = 0;
            for (char32_t cp : code_points(whole)) full += advance.of(cp);
            for (float room = advance.of(0x2026) + 1; room < full; room += 1) {
                const std::string shown = fit_width(whole, room, advance);
                float used = 0;
                for (char32_t cp : code_points(shown)) used += advance.of(cp);
                ASSERT_LE(used, room) << room;
                if (shown != std::string(ELLIPSIS)) expect_cut_between_characters(shown, whole);
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

// The lines of the previewed text (`composed`, its display form) drawn this frame, each checked for
// glyphs of its own in the preview's face. How many there were.
std::size_t expect_preview_lines(const testing::UiHarness& ui, const std::string& composed, const char* where) {
    SCOPED_TRACE(where);
    std::size_t lines = 0;
    for (const ui::ProbeItem& item : ui.probe().items) {
        if (item.label.size() < 8 || composed.find(item.label) == std::string::npos) continue;
        expect_own_glyphs(item.shown, Face::Mono, 12.5f, where);
        ++lines;
    }
    return lines;
}

struct LongText {
    const char* what;
    std::string name;
    std::string text;
};

std::vector<LongText> long_texts() {
    // Every script only past the piece the first frame composes and lays out (16 KiB, or 1 KiB for
    // each line the pane shows: 84 KiB at this size). Without right-to-left lines, whose glyphs are
    // asked for line by line as drawn, and with them.
    std::string latin;
    char line[64];
    for (int i = 0; latin.size() < 160 * 1024; ++i) {
        std::snprintf(line, sizeof line, "registro %05d: todo en orden\n", i);
        latin += line;
    }
    std::string left_to_right = latin, every_script = latin;
    for (int round = 0; round < 120; ++round) {
        for (const Script& s : scripts()) {
            every_script += s.name + " " + std::to_string(round) + "\n";
            if (!right_to_left(s)) left_to_right += s.name + " " + std::to_string(round) + "\n";
        }
    }
    // 512 KiB of Chinese over 3,500 different ideographs (what prose uses), 120 to a line; and over
    // 20,000, more than the preview's face keeps: each screen of it still fits.
    const auto ideographs = [](std::size_t different) {
        std::string text;
        for (std::size_t i = 0; text.size() < 524'288 - 4; ++i) {
            const char32_t cp = 0x4E00 + static_cast<char32_t>((i * 7919) % different);
            utf8proc_uint8_t buf[4];
            text.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(utf8proc_encode_char(cp, buf)));
            if (i % 120 == 119) text += '\n';
        }
        return text;
    };
    return {{"left-to-right scripts after the first piece", "mezcla.txt", left_to_right},
            {"every script after the first piece", "todas.txt", every_script},
            {"512 KiB of Chinese", "chino.txt", ideographs(3500)},
            {"512 KiB of 20,000 different ideographs", "hanzi.txt", ideographs(20'000)}};
}

// Frames until no glyph is wanted for three frames running; then more frames make the atlas no more
// (no rebuild loop).
void settle(testing::UiHarness& ui, const std::function<void()>& draw, const std::function<bool()>& also) {
    int quiet = 0;
    ASSERT_TRUE(testing::run_until(
        [&] {
            quiet = !ui::glyphs_wanted(ImGui::GetIO()) && also() ? quiet + 1 : 0;
            return quiet >= 3;
        },
        [&] { ui.frame(draw, false); }));
    const unsigned generation = ui::glyph_generation(ImGui::GetIO());
    ui.frames(4, draw, false);
    EXPECT_EQ(ui::glyph_generation(ImGui::GetIO()), generation) << "the atlas is made again with nothing new drawn";
}

// The text drawn until its glyphs and its layout settle; from its top, its middle and its end, every
// line drawn has a glyph of its own for every character.
void expect_previews_whole(testing::UiHarness& ui, const std::function<void()>& draw, const ui::WrappedText& lines,
                           const std::string& text) {
    settle(ui, draw, [&] { return lines.laid_out(); });
    const std::string composed = compose_for_display(text);
    EXPECT_GE(expect_preview_lines(ui, composed, "top"), 20u);
    const ui::ProbeItem* first = nullptr;
    for (const ui::ProbeItem& item : ui.probe().items)
        if (item.label.size() >= 8 && composed.starts_with(item.label)) first = &item;
    ASSERT_NE(first, nullptr) << "the text's first line is not drawn";
    const ImVec2 at{(first->min.x + first->max.x) / 2, first->max.y + 40};
    for (const float notches : {-0.5f * static_cast<float>(lines.line_count()) / 5, -1e6f}) {
        ui.wheel_at(at, notches, draw, false);
        // Right-to-left lines ask for their joined forms as they come into view, and so do the lines
        // of a text with more different characters than the face keeps (which may then be laid out
        // again with their real advances, and end further down).
        settle(ui, draw, [] { return true; });
        if (notches < -1e5f) {
            ui.wheel_at(at, notches, draw, false);
            settle(ui, draw, [] { return true; });
        }
        EXPECT_GE(expect_preview_lines(ui, composed, notches < -1e5f ? "end" : "middle"), 20u);
    }
    std::string_view last = composed;
    while (last.ends_with('\n')) last.remove_suffix(1);
    bool end_drawn = false;
    for (const ui::ProbeItem& item : ui.probe().items)
        end_drawn = end_drawn || (item.label.size() >= 8 && last.ends_with(item.label));
    EXPECT_TRUE(end_drawn) << "the text's end is not reached";
}

TEST_F(LongScripts, LongTextsPreviewWholeInExplorarAndTheFolderPane) {
    ui.set_display_size({1400, 1000});
    const std::vector<LongText> texts = long_texts();
    test::FolderRecipe recipe;
    recipe.passphrase = std::string(PASSPHRASE);
    std::uint64_t ino = 2;
    for (const LongText& t : texts) recipe.nodes.push_back(test::file_node(ino++, 1, t.name, fixtures::bytes_of(t.text)));
    test::write_folder(scratch / "textos", recipe);

    for (const LongText& t : texts) {
        SCOPED_TRACE(t.what);
        {
            SCOPED_TRACE("Explorar");
            const fs::path container = scratch / (t.name + ".bvd");
            fixtures::write_file(container, fixtures::simple_container(PASSPHRASE, fixtures::bytes_of(t.text), t.name));
            app.mode = AppMode::Explore;
            app.explore.pick_container(container);
            app.explore.passphrase.assign(PASSPHRASE);
            app.explore.open_selected();
            ASSERT_TRUE(testing::run_until([&] { return !app.explore.busy(); }, [&] { app.explore.take_outcomes(); }));
            ASSERT_TRUE(app.explore.opened) << app.explore.status.message;
            const PreviewContent::Text* shown = app.explore.opened->preview.text();
            ASSERT_NE(shown, nullptr);
            ASSERT_EQ(shown->text, t.text);
            expect_previews_whole(ui, draw, shown->lines, t.text);
        }
        {
            SCOPED_TRACE("Carpeta protegida");
            app.mode = AppMode::Drop;
            app.drop_mode = DropMode::ProtectedFolder;
            if (!app.folder.vault) {
                app.folder.chosen = scratch / "textos";
                app.folder.passphrase.assign(PASSPHRASE);
                app.folder.unlock();
                testing::finish_tasks(app.folder);
                ASSERT_TRUE(app.folder.vault) << app.folder.status.message;
            }
            const std::uint64_t file = 2 + static_cast<std::uint64_t>(&t - texts.data());
            app.folder.load_preview({file, t.text.size(), t.name});
            ASSERT_TRUE(testing::settle_preview(app.folder));
            const PreviewContent::Text* shown = app.folder.selected->preview.text();
            ASSERT_NE(shown, nullptr);
            ASSERT_EQ(shown->text, t.text);
            expect_previews_whole(ui, draw, shown->lines, t.text);
        }
    }
}

// A folder of 3,000 files in every script: its rows are read from the index only as they come into
// view, and the last ones, far down the list, are drawn with glyphs of their own too.
TEST_F(LongScripts, FileRowsFarDownAFolderHaveTheirGlyphs) {
    test::FolderRecipe recipe;
    recipe.passphrase = std::string(PASSPHRASE);
    recipe.nodes.push_back(test::folder_node(2, 1, "documentos"));
    std::vector<std::string> names;
    for (std::uint64_t i = 0; i < 3000; ++i) {
        const Script& s = scripts()[i % scripts().size()];
        names.push_back(stem(s) + " " + std::to_string(i) + ".txt");
        recipe.nodes.push_back(test::file_node(3 + i, 2, names.back(), fixtures::bytes_of("a")));
    }
    test::write_folder(scratch / "store", recipe);
    ui.set_display_size({1400, 1000});
    app.mode = AppMode::Drop;
    app.drop_mode = DropMode::ProtectedFolder;
    app.folder.chosen = scratch / "store";
    app.folder.passphrase.assign(PASSPHRASE);
    app.folder.unlock();
    testing::finish_tasks(app.folder);
    ASSERT_TRUE(app.folder.vault) << app.folder.status.message;
    show();
    const auto rows_checked = [&](const char* where) {
        std::size_t rows = 0;
        for (const ui::ProbeItem& item : ui.probe().items) {
            if (!item.label.starts_with(ui::ICON_PAGE)) continue;
            expect_own_glyphs(item.shown, Face::Regular, 13, where);
            EXPECT_EQ(item.shown, display_text(item.label));
            ++rows;
        }
        return rows;
    };
    EXPECT_GE(rows_checked("top"), 12u);
    std::sort(names.begin(), names.end());
    const ui::ProbeItem* row = ui.find(file_row_label(names.front()));
    ASSERT_NE(row, nullptr) << "the folder's first file is not drawn";
    ui.wheel_at({row->min.x + 4, row->max.y}, -1e6f, draw, false);
    show(2);
    EXPECT_NE(ui.find(file_row_label(names.back())), nullptr) << "the folder's last file is not drawn";
    EXPECT_GE(rows_checked("end"), 12u);
}

}  // namespace
}  // namespace bvd
