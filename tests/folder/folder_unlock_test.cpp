// The folder selection and unlock screen driven headless over the vector folders.
#include <gtest/gtest.h>

#include <string>

#include "folder/folder_screen.h"
#include "shell/theme.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"
#include "support/ui/task_wait.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;

const fs::path VAULTS = fs::path(BVD_VECTORS_DIR) / "vaults";
constexpr std::string_view PASSPHRASE = "correct horse battery staple";
// ImGui shows no text for a label that starts with "##"; the tests still find the field by the
// whole string.
constexpr std::string_view FIELD = "##folder-passphrase";
constexpr std::string_view CHOOSE = "Elegir carpeta…";

// Drives one screen as a user would: `choose` answers the picker, `type_passphrase` fills the
// field, and `click_open` starts the unlock and waits for it. `draw` moves from the unlock screen
// to the browser once a vault exists, so the tests never switch screens themselves.
class FolderUnlockTest : public ::testing::Test {
protected:
    void SetUp() override { draw_frame(); }
    void draw_frame() { ui.frame(draw); }
    // The answer is queued before the click, because the click is what opens the picker and uses
    // it up.
    void choose(const fs::path& folder) {
        platform.folder_answers.push_back(folder);
        ui.click(CHOOSE, draw);
    }
    void type_passphrase(std::string_view text) { ui.type_into(FIELD, text, draw); }
    // Frames must keep being drawn while waiting, since `draw` is what collects the outcome of the
    // unlock. If the button is disabled nothing becomes busy and the wait ends at once.
    void click_open() {
        ui.click("Abrir", draw);
        ui.frames_until([this] { return !screen.busy(); }, draw);
    }
    // Refers to the last frame drawn, so draw again after a change before reading `enabled`. The
    // tests dereference it only while the unlock screen is up.
    const ui::ProbeItem* open_button() { return ui.find("Abrir"); }

    // Declared before `screen`, which is built from it: members are constructed in this order and
    // destroyed in reverse, so the platform outlives the screen.
    testing::FakePlatform platform;
    testing::UiHarness ui;
    FolderScreen screen{platform};
    std::function<void()> draw = [this] {
        // Outcomes are taken before the choice of screen, so an unlock that has finished shows the
        // browser in this same frame.
        screen.take_outcomes();
        if (screen.vault) {
            screen.show_browser();
        } else {
            screen.show_unlock_screen();
        }
    };
};

TEST_F(FolderUnlockTest, ChooseTypeOpenShowsTheTreeInOrderAndChimesOnce) {
    draw_frame();
    EXPECT_TRUE(ui.shows("Elegí la carpeta o el USB protegido"));
    EXPECT_TRUE(ui.shows("Contraseña y abrir"));
    EXPECT_FALSE(open_button()->enabled);

    choose(VAULTS / "top");
    EXPECT_EQ(platform.folder_calls, 1);
    draw_frame();
    const auto* label = ui.find("top");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->colour, ui::color(ui::TEAL));
    EXPECT_FALSE(open_button()->enabled) << "no passphrase yet";

    type_passphrase(PASSPHRASE);
    // The probe still holds the frame before the typing was complete, so one more is drawn before
    // the button is read.
    draw_frame();
    EXPECT_TRUE(open_button()->enabled);
    click_open();

    ASSERT_TRUE(screen.vault.has_value());
    EXPECT_EQ(platform.chimes, 1);
    EXPECT_EQ(screen.status, OpStatus::none());
    EXPECT_FALSE(screen.selected.has_value());
    // A successful unlock leaves both the chosen folder and the passphrase in place.
    EXPECT_EQ(screen.chosen, VAULTS / "top");
    EXPECT_EQ(screen.passphrase.view(), PASSPHRASE);

    draw_frame();
    EXPECT_TRUE(ui.shows("ARCHIVOS"));
    EXPECT_TRUE(ui.shows("Elegí un archivo para previsualizarlo"));
    // The rows in drawing order: folders first (open from the start), then files, by bytes.
    std::vector<std::string> rows;
    for (const auto& item : ui.probe().items) {
        if (item.label.starts_with(ui::ICON_FOLDER) || item.label.starts_with(ui::ICON_PAGE)) rows.push_back(item.label);
    }
    // Bytes decide the order: 'Z' (0x5A) comes before 'a' (0x61), "B10" before "B9" because '1' is
    // less than '9', and "É" last because its UTF-8 form starts with 0xC3. informe.pdf stands
    // between two folders because it is inside "Zeta".
    const std::vector<std::string> expected{
        folder_row_label("Zeta"),        file_row_label("informe.pdf"), folder_row_label("alfa"),
        folder_row_label("sub vacía"),   file_row_label("vacío.txt"),   file_row_label("B10"),
        file_row_label("B9"),            file_row_label("a.txt"),       file_row_label("Éclair.md"),
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(ui.find(folder_row_label("Zeta"))->colour, ui::color(ui::TEXT));
    EXPECT_EQ(ui.find(file_row_label("a.txt"))->colour, ui::color(ui::TEAL));

    ui.frames(3, draw);
    EXPECT_EQ(platform.chimes, 1) << "the chime belongs to the unlock, not to the frames after it";
}

TEST_F(FolderUnlockTest, WrongPassphraseKeepsFolderAndPassphrase) {
    choose(VAULTS / "top");
    // One letter short of the right passphrase.
    type_passphrase("correct horse battery stapl");
    click_open();

    EXPECT_FALSE(screen.vault.has_value());
    EXPECT_TRUE(screen.tree.empty());
    EXPECT_EQ(screen.status, OpStatus::failed("Contraseña incorrecta."));
    EXPECT_EQ(screen.chosen, VAULTS / "top");
    EXPECT_EQ(screen.passphrase.view(), "correct horse battery stapl");
    EXPECT_EQ(platform.chimes, 0);
    draw_frame();
    // The status row puts a mark before the message, so the label to look for is longer than the
    // text in `screen.status`.
    const auto* error = ui.find("✕ Contraseña incorrecta.");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->colour, ui::color(ui::RED));
    EXPECT_TRUE(open_button()->enabled) << "the user can correct it and try again";

    // Choosing another folder keeps the message until the next attempt replaces it.
    choose(VAULTS / "not_a_vault");
    draw_frame();
    EXPECT_TRUE(ui.shows("not_a_vault"));
    EXPECT_TRUE(ui.shows("✕ Contraseña incorrecta."));
}

// The status row after a failed unlock, for each kind of failure the library reports.
TEST_F(FolderUnlockTest, FailureMessages) {
    // The two index cases sit on either side of a length limit: 11 bytes are refused as too short,
    // while 12 pass that check, fail to open and are reported like a wrong passphrase.
    const struct {
        const char* dir;
        std::string_view passphrase;
        std::string message;
    } cases[] = {
        {"not_a_vault", PASSPHRASE, "No encontramos el archivo o la carpeta."},
        {"two_levels_down", PASSPHRASE, "No encontramos el archivo o la carpeta."},
        {"top_entry_is_dir", PASSPHRASE, "No encontramos el archivo o la carpeta."},
        {"wrong_magic", PASSPHRASE, "Algo salió mal: bad container format: not a Brimvolder vault"},
        {"index_11_bytes", PASSPHRASE, "Algo salió mal: bad container format: sealed blob too short"},
        {"index_12_bytes", PASSPHRASE, "Contraseña incorrecta."},
        {"wrong_passphrase_no_index", "nope", "Contraseña incorrecta."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        // A new screen for each case, so that no status is carried over from the one before.
        // Folder and passphrase are set directly, without picker or field.
        FolderScreen fresh{platform};
        fresh.chosen = VAULTS / c.dir;
        fresh.passphrase.assign(c.passphrase);
        fresh.unlock();
        // `unlock` leaves its work to a task, so vault and status mean something only once that
        // has finished.
        testing::finish_tasks(fresh);
        EXPECT_FALSE(fresh.vault.has_value());
        EXPECT_EQ(fresh.status, OpStatus::failed(c.message));
    }
    EXPECT_EQ(platform.chimes, 0);

    // Kept out of the table because the end of this message is the parser's own wording; only the
    // start is compared.
    FolderScreen not_json{platform};
    not_json.chosen = VAULTS / "header_not_json";
    not_json.passphrase.assign(PASSPHRASE);
    not_json.unlock();
    testing::finish_tasks(not_json);
    EXPECT_TRUE(not_json.status.message.starts_with("Algo salió mal: serialization error: ")) << not_json.status.message;
}

TEST_F(FolderUnlockTest, OpenNeedsAFolderAndAPassphrase) {
    type_passphrase(PASSPHRASE);
    draw_frame();
    EXPECT_FALSE(open_button()->enabled) << "a passphrase alone is not enough";
    // Clicking the disabled button must start nothing: the status stays empty instead of turning
    // into a failure.
    click_open();
    EXPECT_FALSE(screen.vault.has_value());
    EXPECT_EQ(screen.status, OpStatus::none());

    FolderScreen no_passphrase{platform};
    no_passphrase.chosen = VAULTS / "top";
    // The other half of the rule, a folder without a passphrase. It needs its own lambda because
    // `draw` shows the fixture's screen.
    ui.frame([&] { no_passphrase.show_unlock_screen(); });
    EXPECT_FALSE(ui.find("Abrir")->enabled);
}

TEST_F(FolderUnlockTest, CancelledPickerChangesNothing) {
    choose(VAULTS / "top");
    // An empty answer stands for a picker closed without a choice.
    platform.folder_answers.push_back(std::nullopt);
    ui.click(CHOOSE, draw);
    // The second call proves that the picker did open, so the unchanged folder is not just the
    // result of a missed click.
    EXPECT_EQ(platform.folder_calls, 2);
    EXPECT_EQ(screen.chosen, VAULTS / "top");
}

TEST_F(FolderUnlockTest, PassphraseIsUsedWithItsSpaces) {
    choose(VAULTS / "top");
    // Spaces at either end are part of the passphrase. If they were trimmed, this one would open
    // the vault.
    type_passphrase(" correct horse battery staple ");
    EXPECT_EQ(screen.passphrase.view(), " correct horse battery staple ");
    click_open();
    EXPECT_FALSE(screen.vault.has_value());
    EXPECT_EQ(screen.status, OpStatus::failed("Contraseña incorrecta."));
}

TEST_F(FolderUnlockTest, StoreInsideDotFolderAndEmptyStoreOpen) {
    // Three stores that must open: one in a dot folder below the chosen one, one where the dot
    // folder itself is chosen, and one without an index, which counts as empty and not as damaged.
    for (const char* dir : {"dotdir", "dotdir_chosen_itself/.brimvolder", "no_index"}) {
        SCOPED_TRACE(dir);
        FolderScreen fresh{platform};
        fresh.chosen = VAULTS / dir;
        fresh.passphrase.assign(PASSPHRASE);
        fresh.unlock();
        testing::finish_tasks(fresh);
        EXPECT_TRUE(fresh.vault.has_value()) << fresh.status.message;
    }
    FolderScreen empty{platform};
    empty.chosen = VAULTS / "no_index";
    empty.passphrase.assign(PASSPHRASE);
    empty.unlock();
    testing::finish_tasks(empty);
    ui.frame([&] { empty.show_browser(); });
    EXPECT_TRUE(ui.shows("ARCHIVOS"));
    EXPECT_EQ(ui.find_containing(ui::ICON_PAGE), nullptr);
    EXPECT_EQ(ui.find_containing(ui::ICON_FOLDER), nullptr);
}

TEST_F(FolderUnlockTest, ItemsShareOneCentreLine) {
    choose(VAULTS / "top");
    // Set by hand so that the error row is drawn without running an unlock.
    screen.status = OpStatus::failed("Contraseña incorrecta.");
    draw_frame();
    // A missing label gives -1, which fails the comparison below instead of dereferencing null.
    auto centre = [&](std::string_view label) {
        const auto* item = ui.find(label);
        return item == nullptr ? -1.0f : (item->min.x + item->max.x) / 2;
    };
    const float middle = centre(CHOOSE);
    EXPECT_NEAR(middle, 480.0f, 20.0f) << "centred in the 960-point window";
    for (std::string_view label : {std::string_view("Abrir"), FIELD, std::string_view("top")}) {
        EXPECT_NEAR(centre(label), middle, 2.0f) << label;
    }
    // The error row is 16 points of space and the text: the text's own centre sits 8 points right.
    EXPECT_NEAR(centre("✕ Contraseña incorrecta."), middle + 8.0f, 2.0f);
    const auto* heading = ui.find("Contraseña y abrir");
    ASSERT_NE(heading, nullptr);
    // The probe item covers only the title. The badge takes 22 points to its left plus the gap
    // between items, so with a gap of 8 the pair would start 30 points before the title.
    const float heading_left = heading->min.x - 22.0f - ImGui::GetStyle().ItemSpacing.x;
    EXPECT_NEAR((heading_left + heading->max.x) / 2, middle, 2.0f) << "badge and title centred together";
}

TEST(ChosenFolderLabel, LastComponentOrTheWholeRoot) {
    EXPECT_EQ(chosen_folder_label("/Volumes/MI USB"), "MI USB");
    // In std::filesystem a path with a slash at the end has an empty filename, so the component
    // before it must be used. The root has no component at all and is shown whole.
    EXPECT_EQ(chosen_folder_label("/Volumes/MI USB/"), "MI USB");
    EXPECT_EQ(chosen_folder_label("/home/ana/.brimvolder"), ".brimvolder");
    EXPECT_EQ(chosen_folder_label("/"), "/");
    EXPECT_EQ(chosen_folder_label("/datos/caf\xE9"), "caf\xEF\xBF\xBD");  // Latin-1 byte made U+FFFD
}

}  // namespace
}  // namespace bvd
