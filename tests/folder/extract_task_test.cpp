// The folder pane's "Extraer" while it runs off the frame: progress of the known size, "Cancelar"
// in the check and in the streamed save, each leaving the destination exactly as it was, and the
// store left alone by clicks meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "folder/folder_screen.h"
#include "shell/progress.h"
#include "support/fixture_writer.h"
#include "support/folder_fixture.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"
#include "support/ui/task_wait.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;

// Large enough that the work is still running when the test cancels it; the sanitizers slow it
// down several times, so a smaller file leaves as much room there.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr std::size_t BIG = 8u << 20;
#else
constexpr std::size_t BIG = 40u << 20;
#endif

class ExtractTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        recipe.nodes = {test::file_node(2, 1, "grande.bin", pattern(BIG, 3)),
                        test::file_node(3, 1, "chico.txt", bytes_of("chico"))};
        test::write_folder(store.path(), recipe);
        screen.chosen = store.path();
        screen.passphrase.assign(recipe.passphrase);
        ui.frame(draw);
        ui.click("Abrir", draw);
        ui.frames_until([&] { return !screen.busy(); }, draw);
        ASSERT_TRUE(screen.vault.has_value()) << screen.status.message;
        EXPECT_EQ(platform.chimes, 1);
        screen.load_preview({2, BIG, "grande.bin"});
        ui.frame(draw);
    }
    void run_until(const Task<ExtractCheckOutcome>* check, const Task<ExtractSaveOutcome>* save) {
        ui.frames_until(
            [&] {
                if (check) return check->active() && check->progress().done > 0;
                return save->active() && save->progress().done > 0;
            },
            draw);
    }
    std::vector<fs::path> out_entries() const {
        std::vector<fs::path> names;
        for (const auto& e : fs::directory_iterator(out.path())) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir store;
    TempDir out;
    test::FolderRecipe recipe;
    testing::FakePlatform platform;
    testing::UiHarness ui;
    FolderScreen screen{platform};
    std::function<void()> draw = [this] { show_folder_screen(screen); };
};

TEST_F(ExtractTaskTest, CancelDuringTheStreamedSaveLeavesTheOldBytesAndNoTemporary) {
    screen.extract_memory_budget = 1024;  // streamed: checked whole, then decrypted again to the file
    const fs::path destination = out / "grande.bin";
    write_file(destination, bytes_of("antes"));
    platform.save_answers = {destination};
    screen.status = OpStatus::failed("No se pudo abrir el archivo.");
    ui.click("Extraer", draw);
    run_until(nullptr, &screen.saving);

    ASSERT_TRUE(ui.shows("Cancelar"));
    EXPECT_NE(ui.find_containing(" de " + ui::binary_size_text(BIG)), nullptr);
    EXPECT_FALSE(ui.find("Extraer")->enabled) << "the button is in its working state";
    EXPECT_EQ(screen.saving.progress().total, BIG);

    ui.click("Cancelar", draw);
    ui.frames_until([&] { return !screen.busy(); }, draw);
    EXPECT_EQ(read_file(destination), bytes_of("antes"));
    EXPECT_EQ(out_entries(), std::vector<fs::path>{"grande.bin"});
    EXPECT_EQ(screen.status, OpStatus::failed("No se pudo abrir el archivo.")) << "a cancel changes no status";
    EXPECT_EQ(platform.save_calls.size(), 1u);
    EXPECT_TRUE(screen.vault->open_files.empty());

    // Extracting again works from the start.
    platform.save_answers = {destination};
    ui.click("Extraer", draw);
    ui.frames_until([&] { return !screen.busy(); }, draw);
    EXPECT_EQ(screen.status, OpStatus::saved(destination));
    EXPECT_EQ(read_file(destination), pattern(BIG, 3));
}

TEST_F(ExtractTaskTest, CancelDuringTheCheckNeverShowsTheSavePanel) {
    platform.save_answers = {out / "x"};
    ui.click("Extraer", draw);
    run_until(&screen.checking, nullptr);
    EXPECT_EQ(screen.checking.progress().total, BIG);
    screen.cancel();  // what Esc does
    ui.frames_until([&] { return !screen.busy(); }, draw);
    EXPECT_TRUE(platform.save_calls.empty());
    EXPECT_TRUE(out_entries().empty());
    EXPECT_EQ(screen.status, OpStatus::none());
    EXPECT_FALSE(screen.extract_kept.has_value()) << "a kept plaintext is dropped with the cancel";
}

TEST_F(ExtractTaskTest, ClicksOnTheTreeWhileExtractingAreNotTakenNorReplayed) {
    platform.save_answers = {out / "grande.bin"};
    ui.click("Extraer", draw);
    run_until(&screen.checking, nullptr);
    ui.click(file_row_label("chico.txt"), draw);  // the store is busy: not previewed
    EXPECT_EQ(screen.selected->name, "grande.bin");
    ui.frames_until([&] { return !screen.busy(); }, draw);
    ui.frames(3, draw);
    EXPECT_EQ(screen.selected->name, "grande.bin") << "the click is not replayed once the store is free";
    EXPECT_EQ(screen.status, OpStatus::saved(out / "grande.bin"));
    EXPECT_EQ(read_file(out / "grande.bin"), pattern(BIG, 3));
}

TEST_F(ExtractTaskTest, AWrongPassphraseShowsTheLineWhileItRunsThenTheMessage) {
    FolderScreen other{platform};
    other.chosen = store.path();
    other.passphrase.assign("otra");
    const auto draw_other = [&] { show_folder_screen(other); };
    ui.frame(draw_other);
    ui.click("Abrir", draw_other);
    ui.frame(draw_other);
    if (other.busy()) EXPECT_FALSE(ui.find("Abrir")->enabled) << "working while it runs";
    ui.frames_until([&] { return !other.busy(); }, draw_other);
    EXPECT_EQ(other.status, OpStatus::failed("Contraseña incorrecta."));
    EXPECT_EQ(other.passphrase.view(), "otra");
    EXPECT_FALSE(other.vault.has_value());
}

}  // namespace
}  // namespace bvd
