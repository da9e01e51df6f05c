// The start screen driven headless: pick a container in the tree, type, open, look, save.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "browse/explore_screen.h"
#include "image_fixtures.h"
#include "shell/texts.h"
#include "shell/theme.h"
#include "support/fixture_writer.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"
#include "support/ui/settle.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;

// Runs the screen inside a temporary folder that is also the working directory, with three
// encrypted containers written before each test. Tests either click and type through the harness
// or call pick_container, open_selected and extract_opened directly, then check the status, the
// preview and the drawn labels. Opening, saving and folder listing end outside the frame that
// starts them, so settle has to run before their outcome is checked. The fake platform answers
// save dialogs from a queue, where an empty queue counts as cancelling, and records chimes and
// live textures.
constexpr std::string_view FIELD = "##explore-passphrase";

// Must match the drawn label to the byte, including the two spaces, which the tests that collect
// rows also search for.
std::string row(std::string_view name) { return std::string(ui::ICON_LOCK) + "  " + std::string(name); }

// Members are built in declaration order, so platform exists before explore takes it, and explore
// before tree refers into it. Destruction runs the other way, so explore goes while the platform
// holding its textures is still alive.
class ExploreView : public ::testing::Test {
protected:
    void SetUp() override {
        // The working directory belongs to the whole process, so TearDown has to put it back,
        // before dir is destroyed.
        previous_cwd = fs::current_path();
        // The working directory is the tree's first root, opened.
        fs::current_path(dir.path());
        tree.toggle(dir.path());
        put("texto.bvd", "clave", fixtures::bytes_of("hola mundo\nsegunda línea"), "nota.txt");
        put("foto.bvd", "clave", testing::encode_png(testing::test_picture(40, 20)), "foto.png");
        put("doc.bvd", "clave", fixtures::pattern(5000, 3), "contrato.PDF");
    }
    void TearDown() override { fs::current_path(previous_cwd); }

    // The name argument is stored in the container as the original file name, separate from the
    // name on disk. The file argument may include a sub-folder, which the tests create first.
    void put(const std::string& file, std::string_view passphrase, const Bytes& plaintext, std::string_view name) {
        fixtures::write_file(dir / file, fixtures::simple_container(passphrase, plaintext, name));
    }

    std::function<void()> draw = [this] {
        show_explore_screen(explore);
    };

    // Picks `file` in the tree, types the passphrase and presses "Abrir".
    void open(std::string_view file, std::string_view passphrase) {
        settle();
        ui.click(row(file), draw);
        // The click changes the selection; this frame draws the pane for it, with the passphrase
        // field to type into.
        ui.frame(draw);
        ui.type_into(FIELD, passphrase, draw);
        ui.click("Abrir", draw);
        settle();
    }

    // Runs frames until the running open or save has handed its outcome over and every folder shown
    // open has been read, then one more.
    void settle() {
        // Draws once before the first check, so that work started by drawing is already pending
        // when the condition is read.
        ui.frame(draw);
        EXPECT_TRUE(testing::run_until([this] { return !explore.busy() && !tree.listing_pending(); },
                                       [this] { ui.frame(draw); }))
            << "the task never ended";
        ui.frame(draw);
    }

    fixtures::TempDir dir;
    fs::path previous_cwd;
    testing::UiHarness ui;
    testing::FakePlatform platform;
    ExploreScreen explore{platform};
    FsTree& tree = explore.tree;
};

TEST_F(ExploreView, HintUntilAContainerIsPicked) {
    settle();
    EXPECT_TRUE(ui.shows("Elegí un archivo .bvd del árbol"));
    EXPECT_FALSE(ui.shows(FIELD));
    ui.click(row("texto.bvd"), draw);
    EXPECT_EQ(explore.selected, dir / "texto.bvd");
    ui.frame(draw);
    EXPECT_FALSE(ui.shows("Elegí un archivo .bvd del árbol"));
    EXPECT_TRUE(ui.shows("texto.bvd"));
    ASSERT_TRUE(ui.find("Abrir"));
    EXPECT_FALSE(ui.find("Abrir")->enabled);
    ui.type_into(FIELD, "c", draw);
    EXPECT_TRUE(ui.find("Abrir")->enabled);
}

TEST_F(ExploreView, OpeningATextShowsItWithOneChimeAndClearsThePassphrase) {
    open("texto.bvd", "clave");
    ASSERT_TRUE(explore.opened);
    EXPECT_EQ(explore.opened->original_name, "nota.txt");
    ASSERT_NE(explore.opened->preview.text(), nullptr);
    EXPECT_EQ(explore.opened->preview.text()->text, "hola mundo\nsegunda línea");
    EXPECT_EQ(platform.chimes, 1);
    EXPECT_TRUE(explore.passphrase.empty());
    EXPECT_EQ(explore.status, OpStatus::none());
    EXPECT_TRUE(ui.shows("hola mundo"));
    EXPECT_TRUE(ui.shows("segunda línea"));
    EXPECT_TRUE(ui.shows("nota.txt"));
    EXPECT_TRUE(ui.shows("Extraer"));
    EXPECT_FALSE(ui.shows("Abrir"));
    // The picked row is drawn in pink, the others in teal.
    EXPECT_EQ(ui.find(row("texto.bvd"))->colour, ui::color(ui::PINK));
    EXPECT_EQ(ui.find(row("foto.bvd"))->colour, ui::color(ui::TEAL));
}

TEST_F(ExploreView, OpeningAPictureShowsItsTextureAndRepickingReleasesIt) {
    open("foto.bvd", "clave");
    ASSERT_TRUE(explore.opened);
    ASSERT_NE(explore.opened->preview.image(), nullptr);
    EXPECT_EQ(platform.live_textures.size(), 1u);
    const auto* picture = ui.find("explore-prev");
    ASSERT_NE(picture, nullptr);
    EXPECT_FLOAT_EQ(picture->max.x - picture->min.x, 40);  // small pictures are never enlarged
    EXPECT_FLOAT_EQ(picture->max.y - picture->min.y, 20);
    EXPECT_EQ(platform.chimes, 1);

    // Clicking the same container again goes back to the passphrase row, with nothing shown.
    ui.click(row("foto.bvd"), draw);
    ui.frame(draw);
    EXPECT_FALSE(explore.opened);
    // The texture belongs to the preview, so dropping the opened container has to release it; a
    // leak would show as an entry left here.
    EXPECT_TRUE(platform.live_textures.empty());
    EXPECT_EQ(explore.status, OpStatus::none());
    EXPECT_TRUE(ui.shows(FIELD));
    EXPECT_FALSE(ui.shows("explore-prev"));
}

TEST_F(ExploreView, WrongPassphraseKeepsItAndShowsTheMessage) {
    open("texto.bvd", "mala");
    EXPECT_FALSE(explore.opened);
    EXPECT_EQ(explore.passphrase.view(), "mala");
    EXPECT_EQ(explore.status, OpStatus::failed("Contraseña incorrecta."));
    EXPECT_TRUE(ui.find_containing("Contraseña incorrecta."));
    EXPECT_TRUE(ui.shows("Abrir"));
    EXPECT_EQ(platform.chimes, 0);

    // Picking another container clears the message but keeps what was typed.
    ui.click(row("doc.bvd"), draw);
    EXPECT_EQ(explore.status, OpStatus::none());
    EXPECT_EQ(explore.passphrase.view(), "mala");
}

TEST_F(ExploreView, UnsupportedKindOpensWithTheChimeAndStillSaves) {
    open("doc.bvd", "clave");
    EXPECT_EQ(platform.chimes, 1);
    // The stored name ends in .PDF and the message says .pdf: the extension is lowered for the
    // text, while the name proposed for saving keeps its case.
    EXPECT_TRUE(ui.shows("Sin vista previa para .pdf \xE2\x80\x94 extraelo para abrirlo."));

    platform.save_answers.push_back(dir / "salida.pdf");
    ui.click("Extraer", draw);
    settle();
    EXPECT_EQ(platform.save_calls, (std::vector<std::string>{"contrato.PDF"}));
    EXPECT_EQ(fixtures::read_file(dir / "salida.pdf"), fixtures::pattern(5000, 3));
    EXPECT_EQ(explore.status, OpStatus::saved(dir / "salida.pdf"));
    EXPECT_TRUE(ui.find_containing("Guardado"));
    EXPECT_EQ(platform.chimes, 1);  // saving plays nothing
}

// The proposal keeps what follows the last slash and turns a line break into an underscore. So
// ../../etc/cron.d/x.txt gives x.txt, while informes/2024/ has nothing after its last slash and
// gets the same fallback as an empty name.
TEST_F(ExploreView, TheSaveDialogGetsAPlainFileNameWhateverTheHeaderSays) {
    const struct {
        const char* stored;
        const char* proposed;
    } cases[] = {{"../../etc/cron.d/x.txt", "x.txt"}, {"informes/2024/", "archivo-descifrado"},
                 {"", "archivo-descifrado"}, {"linea\nnueva.txt", "linea_nueva.txt"}};
    for (const auto& c : cases) {
        put("hostil.bvd", "clave", fixtures::bytes_of("contenido"), c.stored);
        // Picking again drops what the last round opened, so the assertion below cannot pass on
        // the old container.
        explore.pick_container(dir / "hostil.bvd");
        explore.passphrase.assign("clave");
        explore.open_selected();
        settle();
        ASSERT_TRUE(explore.opened) << explore.status.message;
        platform.save_calls.clear();
        explore.extract_opened();  // cancelled
        EXPECT_EQ(platform.save_calls, std::vector<std::string>{c.proposed}) << c.stored;
    }
}

TEST_F(ExploreView, ExtractWritesTheBytesReplacingAFileAndKeepsThePreview) {
    open("texto.bvd", "clave");
    // The old file is longer than the new text, so a save that wrote over it without cutting it
    // would leave a tail and fail the comparison.
    std::ofstream(dir / "nota.txt") << "un contenido anterior mucho más largo que el nuevo";
    platform.save_answers.push_back(dir / "nota.txt");
    ui.click("Extraer", draw);
    settle();
    EXPECT_EQ(fixtures::read_file(dir / "nota.txt"), fixtures::bytes_of("hola mundo\nsegunda línea"));
    EXPECT_TRUE(ui.find_containing("\xE2\x9C\x93 Guardado"));
    EXPECT_TRUE(explore.opened);
    // No temporary file is left beside it.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"doc.bvd", "foto.bvd", "nota.txt", "texto.bvd"}));

    // Cancelling the dialog changes nothing.
    ui.click("Extraer", draw);
    EXPECT_EQ(explore.status, OpStatus::saved(dir / "nota.txt"));
}

// One screen goes through all the parts without a reset, so each starts from what the last one
// left. The single chime counted at the end comes from texto.bvd, the one open here that succeeds.
TEST_F(ExploreView, FailuresOfOpeningAndSaving) {
    explore.pick_container(dir / "borrado.bvd");
    explore.passphrase.assign("clave");
    explore.open_selected();
    settle();
    EXPECT_EQ(explore.status, OpStatus::failed("No se pudo abrir: no existe el archivo o la carpeta."));

    explore.pick_container(dir / "texto.bvd");
    // No passphrase is assigned here: the failed open above must have kept it.
    explore.open_selected();
    settle();
    ASSERT_TRUE(explore.opened);
    platform.save_answers.push_back(dir / "no-existe" / "nota.txt");
    explore.extract_opened();
    settle();
    EXPECT_EQ(explore.status, OpStatus::failed("No se pudo guardar: no existe el archivo o la carpeta."));
    EXPECT_TRUE(explore.opened);

    // The container itself as the destination: the encrypted copy stays as it was.
    const Bytes container = fixtures::read_file(dir / "texto.bvd");
    platform.save_answers.push_back(dir / "texto.bvd");
    // No settle follows, because the refusal has to be in the status by the time the call returns.
    explore.extract_opened();
    EXPECT_EQ(explore.status, OpStatus::failed("No se pudo guardar: ese archivo es el contenedor cifrado."));
    EXPECT_EQ(fixtures::read_file(dir / "texto.bvd"), container);

    // A damaged container: the library's text behind "Algo salió mal: ".
    Bytes cut = fixtures::read_file(dir / "texto.bvd");
    // Losing five bytes damages the end of the container, not its beginning, so the passphrase is
    // still accepted and the message differs from the wrong-passphrase one.
    cut.resize(cut.size() - 5);
    fixtures::write_file(dir / "cortado.bvd", cut);
    explore.pick_container(dir / "cortado.bvd");
    explore.passphrase.assign("clave");
    explore.open_selected();
    settle();
    EXPECT_FALSE(explore.opened);
    EXPECT_EQ(explore.status.message.rfind("Algo salió mal: ", 0), 0u) << explore.status.message;
    EXPECT_EQ(platform.chimes, 1);
}

TEST_F(ExploreView, OnlyThePreviewIsKeptSoAContainerLargerThanMemoryOpensButAPictureBeyondTheRoomFails) {
    // A valid beginning, then a sparse tail far beyond any memory this machine has: the stream
    // ends at its final chunk, and only the text's preview is ever held.
    const fs::path huge = dir / "enorme.bvd";
    fs::copy_file(dir / "texto.bvd", huge);
    // 1 << 43 bytes is 8 TiB. Growing the file leaves a hole that takes almost no disk, on a file
    // system that allows files this long.
    fs::resize_file(huge, std::uintmax_t{1} << 43);
    // Without this the open could succeed by holding the whole file, and the test would prove
    // nothing.
    ASSERT_LT(available_memory(), fs::file_size(huge));
    explore.pick_container(huge);
    explore.passphrase.assign("clave");
    explore.open_selected();
    settle();
    ASSERT_TRUE(explore.opened) << explore.status.message;
    ASSERT_NE(explore.opened->preview.text(), nullptr);
    EXPECT_EQ(explore.opened->preview.text()->text, "hola mundo\nsegunda línea");

    // A picture is decoded from all its bytes: more of them than there is room for is refused
    // before any is read, with the passphrase kept.
    explore.memory_room = fs::file_size(dir / "foto.bvd") / 2;
    explore.pick_container(dir / "foto.bvd");
    explore.passphrase.assign("clave");
    explore.open_selected();
    settle();
    EXPECT_FALSE(explore.opened);
    EXPECT_EQ(explore.status, OpStatus::failed(texts::EXPLORE_TOO_LARGE));
    EXPECT_EQ(explore.status.message.rfind("Algo salió mal: ", 0), 0u) << explore.status.message;
    EXPECT_EQ(explore.passphrase.view(), "clave");
    EXPECT_EQ(platform.chimes, 1);
}

TEST_F(ExploreView, NameThatIsNotUtf8OpensThroughItsRawPath) {
    // A lone 0xE9 is allowed in a Linux file name but is not valid UTF-8. The row draws it as
    // U+FFFD, the bytes EF BF BD, so the test clicks that label while the selection must keep the
    // raw byte. A path rebuilt from the label would name a file that does not exist.
    const std::string raw = "caf\xE9.bvd";
    put(raw, "clave", fixtures::bytes_of("ok"), "nota.txt");
    open("caf\xEF\xBF\xBD.bvd", "clave");
    EXPECT_EQ(explore.selected, dir / raw);
    ASSERT_TRUE(explore.opened);
    EXPECT_TRUE(ui.shows("caf\xEF\xBF\xBD.bvd"));
}

TEST_F(ExploreView, FoldersOpenAndCloseFromTheNextFrame) {
    fs::create_directory(dir / "sub");
    put("sub/dentro.bvd", "clave", fixtures::bytes_of("x"), "x.txt");
    settle();
    const std::string closed = std::string(ui::ICON_FOLDER) + "  sub";
    ASSERT_TRUE(ui.shows(closed));
    EXPECT_FALSE(ui.shows(row("dentro.bvd")));
    ui.click(closed, draw);
    // The state changes with the click, but the open icon is looked for after one more frame and
    // the children after the listing.
    EXPECT_TRUE(tree.is_expanded(dir / "sub"));
    ui.frame(draw);
    EXPECT_TRUE(ui.shows(std::string(ui::ICON_FOLDER_OPEN) + "  sub"));
    settle();  // its listing is read off the frame
    EXPECT_TRUE(ui.shows(std::string(ui::ICON_FOLDER_OPEN) + "  sub"));
    EXPECT_TRUE(ui.shows(row("dentro.bvd")));
    // Half a second on, so that the next click is not the second of a double click (which leaves
    // a folder open).
    ui.frames(30, draw);
    ui.click(std::string(ui::ICON_FOLDER_OPEN) + "  sub", draw);
    EXPECT_FALSE(tree.is_expanded(dir / "sub"));
}

TEST_F(ExploreView, LargeFolderDrawsOnlyTheRowsOnScreenInOrder) {
    fs::create_directory(dir / "muchos");
    for (int i = 0; i < 3000; ++i) {
        char name[32];
        // Leading zeros make alphabetical order the same as numeric order, which the is_sorted
        // check relies on.
        std::snprintf(name, sizeof name, "f%05d.bvd", i);
        std::ofstream(dir / "muchos" / name) << "x";
    }
    tree.toggle(dir / "muchos");
    settle();
    ui.frame(draw);
    std::vector<std::string> drawn;
    // Names from f00000 to f02999 share f0, while foto.bvd in the parent folder does not, so the
    // filter catches this folder's rows alone.
    for (const auto& item : ui.probe().items)
        if (item.label.find("  f0") != std::string::npos) drawn.push_back(item.label);
    ASSERT_FALSE(drawn.empty());
    EXPECT_LT(drawn.size(), 200u);
    EXPECT_EQ(drawn.front(), row("f00000.bvd"));
    EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end()));
}

TEST_F(ExploreView, FolderOfManySubFoldersShowsTheOpenOneInPlaceAndOnlyRowsOnScreen) {
    const fs::path many = dir / "carpetas";
    // Enough for many screens of rows; each folder made costs the disk more than a file would.
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "d%05d", i);
        fs::create_directories(many / name);
    }
    put("carpetas/d00002/dentro.bvd", "clave", fixtures::bytes_of("x"), "x.txt");
    tree.toggle(many);
    tree.toggle(many / "d00002");
    tree.toggle(many / "d00250");  // far below, out of sight
    settle();
    ui.frame(draw);
    std::vector<std::string> drawn;
    // Takes folder rows with either icon, since both are followed by two spaces and d0, plus the
    // one file inside. The row of doc.bvd has no d0 and stays out.
    for (const auto& item : ui.probe().items)
        if (item.label.find("  d0") != std::string::npos || item.label == row("dentro.bvd")) drawn.push_back(item.label);
    ASSERT_GE(drawn.size(), 6u);
    EXPECT_LT(drawn.size(), 100u);
    const std::string closed = std::string(ui::ICON_FOLDER) + "  ";
    // The child sits between d00002 and d00003, so an open folder is laid out in place. The other
    // open folder, d00250, must not disturb the rows at the top.
    EXPECT_EQ(std::vector<std::string>(drawn.begin(), drawn.begin() + 5),
              (std::vector<std::string>{closed + "d00000", closed + "d00001",
                                        std::string(ui::ICON_FOLDER_OPEN) + "  d00002", row("dentro.bvd"),
                                        closed + "d00003"}));

    ui.click(row("dentro.bvd"), draw);
    EXPECT_EQ(explore.selected, many / "d00002" / "dentro.bvd");
    ui.click(std::string(ui::ICON_FOLDER_OPEN) + "  d00002", draw);
    EXPECT_FALSE(tree.is_expanded(many / "d00002"));
    ui.frame(draw);
    // Closing the folder hides the row even though dentro.bvd is the container picked above.
    EXPECT_FALSE(ui.shows(row("dentro.bvd")));
    EXPECT_TRUE(ui.shows(closed + "d00002"));
}

}  // namespace
}  // namespace bvd
