// The three screens on real content, at the window's smallest size and at its starting size:
// texts of one very long line, of many lines scrolled to their end, with CR-only and CRLF line
// ends and tabs; names of 120 and 255 bytes with combining marks, right-to-left letters and emoji;
// an error text that quotes 20,000 letters from a header. For every case: no draw list that would
// abort the real program (the harness checks every frame), the action buttons and the status row
// inside the window, and the status row seen without the user scrolling.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "support/fixture_writer.h"
#include "support/folder_fixture.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"
#include "support/ui/settle.h"
#include "support/ui/task_wait.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;

// Every container and store here is locked with this word, except that a test wanting a refusal
// types "otra" instead.
constexpr std::string_view PASSPHRASE = "clave";
// Dear ImGui's default index type has 16 bits, so one draw list can address 65,536 vertices. The
// checks ask for strictly fewer.
constexpr int VERTEX_LIMIT = 1 << 16;

// One case for the preview tests: `what` names it in failure messages, `name` is the file name
// stored with it, and `content` holds the exact bytes, line ends included.
struct SampleText {
    const char* what;
    std::string name;
    std::string content;
};

// Lines counted from 1, each followed by `line_end`, the last one too: numbered(2, "a%d", "\r")
// gives "a1\ra2\r". `format` must take exactly one int, and a line longer than 95 bytes is cut by
// snprintf.
std::string numbered(int count, const char* format, const char* line_end) {
    std::string out;
    char line[96];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(line, sizeof line, format, i);
        out += line;
        out += line_end;
    }
    return out;
}

// Each text must open with a line that line_starting can find and close with one that line_ending
// can find, or expect_scrolls_through fails on it.
std::vector<SampleText> sample_texts() {
    std::string json = "{\"valores\":[";
    // A piece is at most five digits and a comma, so the loop stops between 19,900 and 19,905
    // bytes. The resize can then only pad with zeros up to 19,993, and the seven bytes of the
    // ending bring the text to 20,000 without a single line end.
    for (int i = 0; json.size() < 19'900; ++i) json += std::to_string(i * 7919 % 100000) + ",";
    json.resize(20'000 - 7, '0');
    json += "\"fin\"]}";

    // A line is 42 characters and its line end, so 20,000 of them make 860,000 bytes and the
    // resize really cuts. 524,288 bytes hold 12,192 whole lines and 32 characters more: the text
    // ends in "registro 012193: una linea corta", with no line end.
    std::string whole_limit = numbered(20'000, "registro %06d: una linea corta de prueba", "\n");  // ASCII: the cut splits no character
    whole_limit.resize(524'288);

    // The last line is 3,000 tabs before "fin". Those three letters are the shortest label
    // line_ending accepts, so a shorter ending would not be found.
    std::string tabs = numbered(1'000, "a\tb\t%d", "\n");
    tabs += std::string(3'000, '\t') + "fin";

    return {
        {"one line of 20,000 characters", "minificado.json", json},
        {"10,000 short lines", "registro.log", numbered(10'000, "registro %05d: todo en orden", "\n")},
        {"the whole preview limit", "grande.txt", whole_limit},
        {"CR-only line ends", "planilla.csv", "fecha,importe\r" + numbered(2'000, "2024-01-01,%d", "\r")},
        {"CRLF line ends", "windows.txt", numbered(2'000, "línea %d de un archivo de Windows", "\r\n")},
        {"tabs", "tabulado.txt", tabs},
    };
}

// A name of exactly `bytes` bytes: accents written as combining marks, Hebrew and Arabic words,
// emoji, then `ending`.
std::string long_name(std::size_t bytes, std::string_view ending) {
    // "informe" has to stay first: expect_name_gives_way looks for the first seven bytes of the
    // name, and these are seven whole ASCII letters. One round of the pieces is 36 bytes.
    const std::string_view pieces[] = {"informe", "-e\xCC\x81", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
                                       "\xF0\x9F\x93\x84", "n\xCC\x83o", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", "_"};
    std::string name;
    // Only whole pieces are added, and the loop stops at the first that does not fit. For 120
    // bytes with ".txt" there is room for 116: three rounds make 108, "informe" makes 115, and the
    // next piece of four bytes is too much.
    for (std::size_t k = 0; name.size() + pieces[k % 7].size() + ending.size() <= bytes; ++k) name += pieces[k % 7];
    // The name is never longer than this size, so the resize only pads and cannot split a
    // character: one "x" in the 120-byte case, none for 255 bytes with ".txt", which the pieces
    // fill exactly. `ending` must not be longer than `bytes`, or the subtraction wraps round.
    name.resize(bytes - ending.size(), 'x');
    return name + std::string(ending);
}

// A container whose only key slot has a `kind` of 20,000 letters: the library quotes it back.
fixtures::Bytes long_kind_container() {
    // The same key and prefix go into the header and into the chunk stream, so the two halves
    // belong together and the long `kind` is the only oddity.
    const KeyBytes key = fixtures::test_key(42);
    const NoncePrefix prefix = {1, 2, 3, 4, 5, 6, 7, 8};
    std::string header = fixtures::file_header_json({fixtures::passphrase_slot(key, PASSPHRASE)},
                                                    fixtures::base64(prefix), "notas.txt");
    const std::string kind = "\"kind\":\"passphrase\"";
    // This relies on the fixture writing the pair without spaces. If the text were not found,
    // replace would throw std::out_of_range and the test would stop there. The edit comes before
    // container() puts the file together, so the container is built around the longer header.
    header.replace(header.find(kind), kind.size(), "\"kind\":\"" + std::string(20'000, 'k') + "\"");
    return fixtures::container(header, fixtures::chunk_stream(key, prefix, fixtures::bytes_of("hola")));
}

// A text the preview shows: its first and its last characters (line ends aside).
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The label has to be a prefix of the content, not the reverse, so a first line drawn only in part
// still counts. At least five bytes are asked for, as an empty label would match any text and a
// very short one could match by chance.
const ui::ProbeItem* line_starting(const testing::UiHarness& ui, std::string_view content) {
    for (const ui::ProbeItem& item : ui.probe().items)
        if (item.label.size() >= 5 && content.starts_with(item.label)) return &item;
    return nullptr;
}

// The mirror of line_starting: a label matches when the content, without its final line ends, ends
// in it. The last piece of a long line is therefore enough.
const ui::ProbeItem* line_ending(const testing::UiHarness& ui, std::string_view content) {
    for (const ui::ProbeItem& item : ui.probe().items)
        if (item.label.size() >= 3 && trimmed(content).ends_with(item.label)) return &item;
    return nullptr;
}

// The parameter is the window size, so each test runs once per size. The tests set the app's state
// directly or click through the harness, draw with show(), and then look up what was drawn by its
// label.
class RealContent : public ::testing::TestWithParam<ImVec2> {
protected:
    // The size is set before the first frame, so no layout is ever made for another one. With the
    // answers cleared, a save dialog gets only the paths a test queues.
    void SetUp() override {
        ui.set_display_size(GetParam());
        platform.save_answers.clear();
    }

    // Touching the edge counts as inside: at 760x560 an item may end at y 560 exactly.
    bool inside(const ui::ProbeItem& item) const {
        const ImVec2 size = GetParam();
        return item.min.x >= 0 && item.min.y >= 0 && item.max.x <= size.x && item.max.y <= size.y;
    }
    // `containing` looks for a part of a label, for messages too long to spell out. A missing
    // label ends this helper only; the calling test goes on and is marked as failed.
    void expect_inside(std::string_view label, bool containing = false) {
        const ui::ProbeItem* item = containing ? ui.find_containing(label) : ui.find(label);
        ASSERT_NE(item, nullptr) << "\"" << label << "\" is not drawn";
        EXPECT_TRUE(inside(*item)) << "\"" << label << "\" spans " << item->min.x << "," << item->min.y << " .. "
                                   << item->max.x << "," << item->max.y;
    }
    // State set directly on the app is not on screen until frames have run, so call this before
    // looking anything up. Each call also checks the vertex limit for the state it has just drawn.
    void show(int count = 3) {
        ui.frames(count, draw, false);
        EXPECT_LT(ui.largest_draw_list(), VERTEX_LIMIT);
    }
    // The text from its first line, then scrolled by the wheel to its last line.
    void expect_scrolls_through(const SampleText& text) {
        // The text must be at its top on entry, so show() comes before this and no scroll in
        // between.
        const ui::ProbeItem* first = line_starting(ui, text.content);
        ASSERT_NE(first, nullptr) << text.what << ": the first line is not on screen";
        // The pointer goes 20 pixels below the middle of the first line, to be over the text. A
        // negative wheel scrolls down, and ImGui stops at the end of the content, so one huge step
        // reaches the last line of any sample.
        ui.wheel_at({(first->min.x + first->max.x) / 2, (first->min.y + first->max.y) / 2 + 20}, -1e6f, draw, false);
        EXPECT_LT(ui.largest_draw_list(), VERTEX_LIMIT);
        const ui::ProbeItem* last = line_ending(ui, text.content);
        ASSERT_NE(last, nullptr) << text.what << ": the end of the text is not reached";
        EXPECT_TRUE(inside(*last)) << text.what << ": the last line lies at y " << last->max.y;
    }
    // "Extraer" is clicked where it is drawn, and the saved notice shows inside the window.
    void expect_extracts() {
        expect_inside("Extraer");
        // The path is queued before the click, so it is there when the save asks for one.
        platform.save_answers.push_back(scratch / "copia");
        ui.click("Extraer", draw, false);
        // This condition knows nothing of the Explorar screen, which has its own busy(); the wait
        // for the notice below covers that case.
        ui.frames_until([&] { return !app.single.busy() && !app.folder.busy(); }, draw, false);
        show();
        // The save runs off the frame: frames until its notice shows.
        EXPECT_TRUE(testing::run_until([&] { return ui.find("\xE2\x9C\x93 Guardado") != nullptr; }, [&] { show(); }));
        expect_inside("\xE2\x9C\x93 Guardado");
    }
    // A long name: shortened with "…" to the left of "Extraer", which keeps the right edge.
    void expect_name_gives_way(std::string_view name, float pane_right) {
        const ui::ProbeItem* button = ui.find("Extraer");
        ASSERT_NE(button, nullptr);
        // In the 760-pixel window pane_right() is 724, so the button should end at 708, give or
        // take 3.
        EXPECT_NEAR(button->max.x, pane_right - 16, 3) << "\"Extraer\" left the pane's right edge";
        const ui::ProbeItem* shown = nullptr;
        // The same name can be drawn in more than one place. Items ending more than 20 pixels
        // below the button are passed over, and as the loop does not break, the last match drawn
        // wins.
        for (const ui::ProbeItem& item : ui.probe().items)
            if (item.label.find(name.substr(0, 7)) == 0 && item.max.y <= button->max.y + 20) shown = &item;
        ASSERT_NE(shown, nullptr) << "the name is not drawn";
        EXPECT_LE(shown->max.x, button->min.x);
        // A name that fits whole needs neither the ellipsis nor a tooltip.
        if (shown->label != name) {
            EXPECT_NE(shown->label.find("\xE2\x80\xA6"), std::string::npos);
            // A wheel step of 0 scrolls nothing: the call only puts the pointer over the name, so
            // that the tooltip shows.
            ui.wheel_at({shown->min.x + 4, (shown->min.y + shown->max.y) / 2}, 0, draw, false);
            const ui::ProbeItem* tip = ui.find_containing("tooltip:");
            ASSERT_NE(tip, nullptr) << "no tooltip over a shortened name";
            EXPECT_EQ(tip->label, "tooltip:" + std::string(name));
        }
    }

    // The order of the members matters: the app is built from `platform`, and as members are
    // destroyed in reverse, it goes before the harness, the platform and the directory.
    fixtures::TempDir scratch;
    testing::FakePlatform platform;
    testing::UiHarness ui;
    DecryptorApp app{platform, 1.0f};
    FrameInput input;
    std::function<void()> draw = [this] { app.update(input); };
};

// The right edge of the pane beside the tree, in either browser: the window less the panel margin
// and the frame's border.
float pane_right() { return ImGui::GetIO().DisplaySize.x - 34 - 2; }

TEST_P(RealContent, ExploreShowsEveryTextFromStartToEnd) {
    for (const SampleText& text : sample_texts()) {
        SCOPED_TRACE(text.what);
        const fs::path container = scratch / (std::string(text.name) + ".bvd");
        fixtures::write_file(container, fixtures::simple_container(PASSPHRASE, fixtures::bytes_of(text.content), text.name));
        app.explore.pick_container(container);
        app.explore.passphrase.assign(PASSPHRASE);
        app.explore.open_selected();
        // No frame is drawn while waiting; take_outcomes is called by hand to bring the result of
        // the open into the app.
        ASSERT_TRUE(testing::run_until([&] { return !app.explore.busy(); }, [&] { app.explore.take_outcomes(); }));
        ASSERT_TRUE(app.explore.opened) << app.explore.status.message;
        ASSERT_NE(app.explore.opened->preview.text(), nullptr);
        show();
        expect_scrolls_through(text);
        expect_extracts();
    }
}

TEST_P(RealContent, FolderPaneShowsEveryTextFromStartToEnd) {
    const std::vector<SampleText> texts = sample_texts();
    test::FolderRecipe recipe;
    recipe.passphrase = std::string(PASSPHRASE);
    // Nodes are numbered from 2 in the order of `texts`. The preview loop below starts at 2 again
    // and walks the same vector, which is what pairs each number with its text.
    std::uint64_t ino = 2;
    for (const SampleText& text : texts) recipe.nodes.push_back(test::file_node(ino++, 1, text.name, fixtures::bytes_of(text.content)));
    test::write_folder(scratch / "textos", recipe);
    app.mode = AppMode::Drop;
    app.drop_mode = DropMode::ProtectedFolder;
    app.folder.chosen = scratch / "textos";
    app.folder.passphrase.assign(PASSPHRASE);
    app.folder.unlock();
    testing::finish_tasks(app.folder);
    ASSERT_TRUE(app.folder.vault) << app.folder.status.message;

    ino = 2;
    for (const SampleText& text : texts) {
        SCOPED_TRACE(text.what);
        // The entry is written by hand instead of being taken from the tree, so number, size and
        // name must agree with the node in the recipe.
        app.folder.load_preview({ino++, text.content.size(), text.name});
        ASSERT_TRUE(testing::settle_preview(app.folder));
        ASSERT_NE(app.folder.selected->preview.text(), nullptr);
        show();
        expect_scrolls_through(text);
        expect_extracts();
    }
}

TEST_P(RealContent, LongNamesNeverPushExtraerAway) {
    // 255 bytes is the longest file name the usual Linux file systems take, and these names are
    // used on disk too.
    for (const std::size_t bytes : {120u, 255u}) {
        SCOPED_TRACE(bytes);
        const std::string plain_name = long_name(bytes, ".txt");
        const std::string disk_name = long_name(bytes, ".bvd");

        // Explorar: the container's own name and the name stored in it.
        const fs::path container = scratch / disk_name;
        fixtures::write_file(container, fixtures::simple_container(PASSPHRASE, fixtures::bytes_of("hola\n"), plain_name));
        app.mode = AppMode::Explore;
        app.explore.pick_container(container);
        app.explore.passphrase.assign(PASSPHRASE);
        show();
        expect_inside("Abrir");
        app.explore.open_selected();
        ASSERT_TRUE(testing::run_until([&] { return !app.explore.busy(); }, [&] { app.explore.take_outcomes(); }));
        ASSERT_TRUE(app.explore.opened);
        show();
        expect_name_gives_way(plain_name, pane_right());
        expect_extracts();

        // Un archivo: the chosen file's name, then the status after decrypting.
        app.mode = AppMode::Drop;
        app.drop_mode = DropMode::SingleFile;
        app.single.choose_file(container);
        app.single.passphrase.assign(PASSPHRASE);
        show();
        expect_inside("Descifrar");
        platform.save_answers.push_back(scratch / "descifrado");
        ui.click("Descifrar", draw, false);
        ui.frames_until([&] { return !app.single.busy() && !app.folder.busy(); }, draw, false);
        show();
        expect_inside("\xE2\x9C\x93 Guardado");

        // Carpeta protegida: the folder's name, then a file's name in the preview column.
        test::FolderRecipe recipe;
        recipe.passphrase = std::string(PASSPHRASE);
        recipe.nodes = {test::file_node(2, 1, plain_name, fixtures::bytes_of("hola\n"))};
        const fs::path store = scratch / long_name(bytes, "");
        test::write_folder(store, recipe);
        app.drop_mode = DropMode::ProtectedFolder;
        // In the second round the store of the first is still open. Dropping the vault, the tree
        // and the selection takes the screen back to where "Abrir" is expected.
        app.folder.vault.reset();
        app.folder.tree = {};
        app.folder.selected.reset();
        app.folder.chosen = store;
        app.folder.passphrase.assign(PASSPHRASE);
        show();
        expect_inside("Abrir");
        app.folder.unlock();
        testing::finish_tasks(app.folder);
        ASSERT_TRUE(app.folder.vault) << app.folder.status.message;
        // The 5 is the size of "hola\n", the content of node 2 above.
        app.folder.load_preview({2, 5, plain_name});
        ASSERT_TRUE(testing::settle_preview(app.folder));
        show();
        expect_name_gives_way(plain_name, pane_right());
        expect_extracts();
    }
}

TEST_P(RealContent, AnErrorQuotingTwentyThousandLettersStaysInTheWindow) {
    const fs::path container = scratch / "raro.bvd";
    fixtures::write_file(container, long_kind_container());

    app.explore.pick_container(container);
    app.explore.passphrase.assign(PASSPHRASE);
    show();
    ui.click("Abrir", draw, false);
    // Waiting with show() checks the vertex limit while the open runs as well, not just once the
    // long message is there.
    ASSERT_TRUE(testing::run_until([&] { return !app.explore.busy(); }, [&] { show(); }));
    ui.frames_until([&] { return !app.single.busy() && !app.folder.busy(); }, draw, false);
    show();
    // Without this check a message shortened by the library would let the layout checks pass
    // without testing anything.
    ASSERT_GT(app.explore.status.message.size(), 20'000u) << "the library quotes the whole value";
    expect_inside("Abrir");
    expect_inside("\xE2\x9C\x95", true);

    app.mode = AppMode::Drop;
    app.drop_mode = DropMode::SingleFile;
    app.single.choose_file(container);
    app.single.passphrase.assign(PASSPHRASE);
    platform.save_answers.push_back(scratch / "nada");
    show();
    ui.click("Descifrar", draw, false);
    ui.frames_until([&] { return !app.single.busy() && !app.folder.busy(); }, draw, false);
    show();
    ASSERT_EQ(app.single.status.kind, OpStatus::Kind::Failed);
    expect_inside("Descifrar");
    expect_inside("\xE2\x9C\x95", true);

    // A protected folder whose header quotes the same.
    test::FolderRecipe recipe;
    recipe.passphrase = std::string(PASSPHRASE);
    recipe.nodes = {test::file_node(2, 1, "a.txt", fixtures::bytes_of("a"))};
    test::write_folder(scratch / "raro", recipe);
    fixtures::Bytes header = fixtures::read_file(scratch / "raro" / "BRIMVOLDER");
    std::string text(header.begin(), header.end());
    const std::string kind = "\"kind\":\"passphrase\"";
    // Checked first, because replace throws when given the position of a text that was not found.
    ASSERT_NE(text.find(kind), std::string::npos);
    text.replace(text.find(kind), kind.size(), "\"kind\":\"" + std::string(20'000, 'k') + "\"");
    fixtures::write_file(scratch / "raro" / "BRIMVOLDER", fixtures::bytes_of(text));
    app.drop_mode = DropMode::ProtectedFolder;
    app.folder.chosen = scratch / "raro";
    app.folder.passphrase.assign(PASSPHRASE);
    show();
    ui.click("Abrir", draw, false);
    ui.frames_until([&] { return !app.single.busy() && !app.folder.busy(); }, draw, false);
    show();
    ASSERT_EQ(app.folder.status.kind, OpStatus::Kind::Failed);
    expect_inside("Abrir");
    expect_inside("\xE2\x9C\x95", true);

    // And under an open store's preview column.
    fs::remove(scratch / "raro" / "BRIMVOLDER");
    // The same recipe brings back a header with the ordinary `kind`. Folder and passphrase are not
    // set again, so the unlock below relies on the failed try having kept both.
    test::write_folder(scratch / "raro", recipe);
    app.folder.unlock();
    testing::finish_tasks(app.folder);
    ASSERT_TRUE(app.folder.vault);
    app.folder.load_preview({2, 1, "a.txt"});
    ASSERT_TRUE(testing::settle_preview(app.folder));
    // The store has just opened, so there is no real error to show; the long one is put in by
    // hand.
    app.folder.status = OpStatus::failed(user_message(std::string(20'000, 'z')));
    show();
    expect_inside("Extraer");
    expect_inside("\xE2\x9C\x95", true);
}

// Results at the smallest size: a wrong passphrase in either drop screen shows its message in the
// window without a scroll by the user.
TEST_P(RealContent, WrongPassphraseIsSeenInBothDropScreens) {
    const fs::path container = scratch / "nota.bvd";
    fixtures::write_file(container, fixtures::simple_container(PASSPHRASE, fixtures::bytes_of("hola"), "nota.txt"));
    app.mode = AppMode::Drop;
    app.single.choose_file(container);
    app.single.passphrase.assign("otra");
    platform.save_answers.push_back(scratch / "nada");
    show();
    ui.click("Descifrar", draw, false);
    ui.frames_until([&] { return !app.single.busy() && !app.folder.busy(); }, draw, false);
    show();
    // This message is short, so the whole label is compared, mark included.
    expect_inside("\xE2\x9C\x95 Contraseña incorrecta.");

    test::FolderRecipe recipe;
    recipe.passphrase = std::string(PASSPHRASE);
    recipe.nodes = {test::file_node(2, 1, "a.txt", fixtures::bytes_of("a"))};
    test::write_folder(scratch / "carpeta", recipe);
    app.drop_mode = DropMode::ProtectedFolder;
    app.folder.chosen = scratch / "carpeta";
    app.folder.passphrase.assign("otra");
    show();
    ui.click("Abrir", draw, false);
    ui.frames_until([&] { return !app.single.busy() && !app.folder.busy(); }, draw, false);
    show();
    expect_inside("\xE2\x9C\x95 Contraseña incorrecta.");
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, RealContent, ::testing::Values(ImVec2{760, 560}, ImVec2{960, 660}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names. The casts matter: to_string on a float would give
                             // "760.000000", with a dot, where this gives "760x560".
                             return std::to_string(static_cast<int>(info.param.x)) + "x" +
                                    std::to_string(static_cast<int>(info.param.y));
                         });

}  // namespace
}  // namespace bvd
