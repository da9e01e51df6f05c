// Dialogs that stay open for frames, as real ones do: the window keeps drawing, takes no input
// meanwhile (clicks, keys, drops are dropped, not replayed), and acts on the answer once it comes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <memory>

#include "app/app.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;

const fs::path VECTORS = BVD_VECTORS_DIR;
const fs::path CONTAINER = VECTORS / "containers" / "ok_size_65537.bvd";
constexpr std::string_view PASSPHRASE = "correct horse battery staple";
constexpr std::string_view SINGLE_FIELD = "##single-file-passphrase";
constexpr int POLLS_OPEN = 40;

struct Scratch {
    fs::path root = fs::temp_directory_path() / ("bvd-dialog-wait-" + std::to_string(::getpid()));
    Scratch() {
        fs::remove_all(root);
        fs::create_directories(root / "carpeta");
        std::ofstream(root / "otro.bvd") << "x";
    }
    ~Scratch() { fs::remove_all(root); }
};

struct DialogWaitTest : ::testing::Test {
    testing::UiHarness ui;
    testing::FakePlatform platform;
    std::unique_ptr<DecryptorApp> app = std::make_unique<DecryptorApp>(platform, 1.0f);
    FrameInput input;
    Scratch scratch;
    std::function<void()> draw = [this] {
        input.time += 1.0 / 60.0;
        app->update(input);
    };

    void frame() { ui.frame(draw, false); }
    void click(std::string_view label) {
        frame();
        ui.click(label, draw, false);
        frame();
    }
    void wait_for_save_dialog() { ui.frames_until([&] { return platform.dialog_open(); }, draw, false); }
    // Frames until no dialog is open; fails past `limit`.
    void frames_until_answered(int limit = 2 * POLLS_OPEN) {
        for (int i = 0; i < limit && platform.dialog_open(); ++i) frame();
        ASSERT_FALSE(platform.dialog_open()) << "the dialog's answer was never taken";
        frame();
    }
    // While the dialog is open: a tab click, typing, a drop and a click on the screen's own
    // buttons all change nothing, now or after the answer.
    void try_everything_while_open() {
        ASSERT_TRUE(platform.dialog_open());
        const AppMode mode = app->mode;
        const DropMode drop_mode = app->drop_mode;
        const std::size_t dialogs = platform.dialog_requests.size();
        click(mode == AppMode::Explore ? "Arrastrar" : "Explorar");
        if (app->mode == AppMode::Drop) click(drop_mode == DropMode::SingleFile ? "Carpeta protegida" : "Un archivo");
        input.dropped = {scratch.root / "otro.bvd"};
        frame();
        input.dropped.clear();
        ImGui::GetIO().AddInputCharactersUTF8("tecleado");
        frame();
        EXPECT_EQ(app->mode, mode);
        EXPECT_EQ(app->drop_mode, drop_mode);
        EXPECT_EQ(platform.dialog_requests.size(), dialogs) << "a second dialog was opened";
        EXPECT_TRUE(platform.dialog_open()) << "the dialog answered too early for this test";
    }
};

TEST_F(DialogWaitTest, TheOpenDialogAnswersLaterAndNothingDoneMeanwhileCounts) {
    click("Arrastrar");
    ui.type_into(SINGLE_FIELD, "antes", draw, false);
    platform.dialog_polls_before_answer = POLLS_OPEN;
    platform.open_file_answers = {CONTAINER};
    click("Elegir archivo…");
    ASSERT_EQ(platform.open_file_calls.size(), 1u);
    EXPECT_FALSE(app->single.chosen.has_value()) << "answered in the frame of the click";

    try_everything_while_open();
    EXPECT_EQ(app->single.passphrase.view(), "antes");
    EXPECT_FALSE(app->single.chosen.has_value()) << "the drop was routed behind the dialog";
    // The window still draws every frame: the screen is on it, not frozen.
    EXPECT_TRUE(ui.shows("Elegir archivo…"));

    frames_until_answered();
    EXPECT_EQ(app->single.chosen, CONTAINER);
    EXPECT_TRUE(ui.shows("ok_size_65537.bvd"));
    EXPECT_EQ(app->single.passphrase.view(), "antes");
    // The input is the window's again.
    click("Explorar");
    EXPECT_EQ(app->mode, AppMode::Explore);
}

TEST_F(DialogWaitTest, TheSaveAnswerStartsTheDecryptionAndACancelChangesNothing) {
    click("Arrastrar");
    app->single.choose_file(CONTAINER);
    ui.type_into(SINGLE_FIELD, PASSPHRASE, draw, false);
    const fs::path out = scratch.root / "descifrado.bin";

    platform.dialog_polls_before_answer = POLLS_OPEN;
    platform.save_answers = {std::nullopt};
    click("Descifrar");
    // The container and the passphrase are checked first, off the frame; then the dialog opens.
    wait_for_save_dialog();
    try_everything_while_open();
    frames_until_answered();
    EXPECT_EQ(app->single.status.kind, OpStatus::Kind::None);
    EXPECT_EQ(app->single.passphrase.view(), PASSPHRASE);
    EXPECT_EQ(platform.chimes, 0);

    platform.save_answers = {out};
    click("Descifrar");
    wait_for_save_dialog();
    ASSERT_EQ(platform.save_calls.size(), 2u);
    EXPECT_EQ(platform.save_calls[1], "datos-65537.bin") << "the name the header records";
    try_everything_while_open();
    EXPECT_FALSE(fs::exists(out)) << "written before the dialog answered";
    EXPECT_EQ(app->single.status.kind, OpStatus::Kind::None);
    frames_until_answered();
    ui.frames_until([&] { return !app->single.busy(); }, draw, false);
    EXPECT_EQ(app->single.status.kind, OpStatus::Kind::Saved);
    EXPECT_EQ(app->single.status.path, out);
    EXPECT_EQ(fs::file_size(out), 65537u);
    EXPECT_TRUE(app->single.passphrase.empty());
    EXPECT_EQ(platform.chimes, 1);
    EXPECT_TRUE(ui.shows("✓ Guardado"));
}

TEST_F(DialogWaitTest, TheFolderPickerAnswersLaterAndKeepsThePassphrase) {
    click("Arrastrar");
    click("Carpeta protegida");
    app->folder.passphrase.assign("clave");
    platform.dialog_polls_before_answer = POLLS_OPEN;
    platform.folder_answers = {scratch.root / "carpeta"};
    click("Elegir carpeta…");
    try_everything_while_open();
    EXPECT_FALSE(app->folder.chosen.has_value());
    frames_until_answered();
    EXPECT_EQ(app->folder.chosen, scratch.root / "carpeta");
    EXPECT_EQ(app->folder.passphrase.view(), "clave");
    EXPECT_TRUE(ui.shows("carpeta"));
}

TEST_F(DialogWaitTest, ClosingTheWindowWithADialogOpenTakesTheDialogAway) {
    click("Arrastrar");
    platform.dialog_polls_before_answer = 1000;
    click("Elegir archivo…");
    ASSERT_TRUE(platform.dialog_open());
    app.reset();
    EXPECT_EQ(platform.dialogs_dropped_open, 1);
    EXPECT_FALSE(platform.dialog_open());
}

}  // namespace
}  // namespace bvd
