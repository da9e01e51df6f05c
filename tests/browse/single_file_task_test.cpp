// "Un archivo" while its steps run off the frame: the window keeps drawing, the button is in its
// working state, the progress shows, and "Cancelar" leaves the destination exactly as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "browse/single_file_screen.h"
#include "support/fixture_writer.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"
#include "support/ui/task_wait.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;

const std::string PASS = "clave";
// Large enough that the work is still running when the test cancels it; the sanitizers slow it
// down several times, so a smaller file leaves as much room there.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr std::size_t BIG = 8u << 20;
#else
constexpr std::size_t BIG = 48u << 20;
#endif

std::vector<fs::path> entries_of(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

class SingleFileTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir / "out");
        write_file(dir / "grande.bvd", simple_container(PASS, pattern(BIG, 7), "grande.bin"));
    }
    // Frames until the decryption has written something, so a cancel lands in the middle of it.
    void run_until_decrypting() {
        ui.frames_until([&] { return screen.decrypting.active() && screen.decrypting.progress().done > 0; }, draw);
    }

    TempDir dir;
    testing::FakePlatform platform;
    testing::UiHarness ui;
    SingleFileScreen screen{platform};
    std::function<void()> draw = [this] { show_single_file_screen(screen); };
};

TEST_F(SingleFileTaskTest, CancelInTheMiddleLeavesAnExistingFileByteForByteAndNothingHidden) {
    const fs::path destination = dir / "out" / "ya-estaba.bin";
    write_file(destination, bytes_of("lo que ya estaba"));
    screen.choose_file(dir / "grande.bvd");
    screen.passphrase.assign(PASS);
    platform.save_answers = {destination};
    screen.status = OpStatus::failed("Contraseña incorrecta.");  // an earlier outcome
    ui.frame(draw);
    ui.click("Descifrar", draw);
    run_until_decrypting();

    // Working: the button takes no click, the bar shows bytes of the known total, "Cancelar" is there.
    ASSERT_NE(ui.find("Descifrar"), nullptr);
    EXPECT_FALSE(ui.find("Descifrar")->enabled);
    EXPECT_NE(ui.find_containing(" de "), nullptr);
    EXPECT_NE(ui.find_containing("MiB"), nullptr);
    ASSERT_TRUE(ui.shows("Cancelar"));
    EXPECT_GT(screen.decrypting.progress().total, BIG);  // the stream, tags included

    ui.click("Cancelar", draw);
    ui.frames_until([&] { return !screen.busy(); }, draw);
    EXPECT_EQ(read_file(destination), bytes_of("lo que ya estaba"));
    EXPECT_EQ(entries_of(dir / "out"), std::vector<fs::path>{"ya-estaba.bin"}) << "no temporary file is left";
    EXPECT_EQ(screen.status, OpStatus::failed("Contraseña incorrecta.")) << "a cancel shows what was shown before";
    EXPECT_EQ(screen.passphrase.view(), PASS);
    EXPECT_EQ(platform.chimes, 0);
    EXPECT_FALSE(ui.shows("Cancelar"));
    EXPECT_TRUE(ui.find("Descifrar")->enabled) << "it can be decrypted again";

    // And it can: the same file now saves whole over the old bytes.
    platform.save_answers = {destination};
    ui.click("Descifrar", draw);
    ui.frames_until([&] { return !screen.busy(); }, draw);
    EXPECT_EQ(screen.status, OpStatus::saved(destination));
    EXPECT_EQ(read_file(destination), pattern(BIG, 7));
    EXPECT_EQ(platform.chimes, 1);
}

TEST_F(SingleFileTaskTest, ACancelledSaveToANewNameLeavesNothingThere) {
    const fs::path destination = dir / "out" / "nuevo.bin";
    screen.choose_file(dir / "grande.bvd");
    screen.passphrase.assign(PASS);
    platform.save_answers = {destination};
    ui.frame(draw);
    ui.click("Descifrar", draw);
    run_until_decrypting();
    ui.press_key(ImGuiKey_Escape, draw);
    ui.frames_until([&] { return !screen.busy(); }, draw);
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_TRUE(entries_of(dir / "out").empty());
    EXPECT_EQ(screen.status, OpStatus::none());
}

TEST_F(SingleFileTaskTest, WhileAStepRunsClicksAndDropsAreNotTakenNorKeptForLater) {
    write_file(dir / "otro.bvd", simple_container(PASS, bytes_of("otro"), "otro.txt"));
    screen.choose_file(dir / "grande.bvd");
    screen.passphrase.assign(PASS);
    platform.save_answers = {dir / "out" / "a.bin", dir / "out" / "b.bin"};
    ui.frame(draw);
    ui.click("Descifrar", draw);
    run_until_decrypting();

    ui.click("Descifrar", draw);            // disabled: ignored
    screen.decrypt();                        // refused while one runs
    screen.choose_file(dir / "otro.bvd");    // a drop meanwhile: not taken
    platform.open_file_answers = {dir / "otro.bvd"};
    ui.click("Elegir archivo…", draw);
    ui.frames_until([&] { return !screen.busy(); }, draw);

    EXPECT_EQ(screen.status, OpStatus::saved(dir / "out" / "a.bin"));
    EXPECT_EQ(read_file(dir / "out" / "a.bin"), pattern(BIG, 7));
    EXPECT_EQ(screen.chosen, dir / "grande.bvd");
    EXPECT_EQ(platform.save_calls.size(), 1u) << "one decryption, one dialog";
    EXPECT_TRUE(platform.open_file_calls.empty());
    EXPECT_EQ(entries_of(dir / "out"), std::vector<fs::path>{"a.bin"});
    EXPECT_EQ(platform.chimes, 1);
    ui.frames(3, draw);  // nothing replayed afterwards
    EXPECT_EQ(platform.save_calls.size(), 1u);
}

TEST_F(SingleFileTaskTest, TheUnlockShowsItsIndeterminateLineAndTheWindowKeepsDrawing) {
    screen.choose_file(dir / "grande.bvd");
    screen.passphrase.assign(PASS);
    // The dialog answers "cancelled": only the unlock runs.
    ui.frame(draw);
    ui.click("Descifrar", draw);
    int frames_while_unlocking = 0;
    bool line_seen = false;
    ui.frames_until(
        [&] {
            if (screen.unlocking.active()) {
                ++frames_while_unlocking;
                line_seen = line_seen || ui.shows("Comprobando la contraseña…");
                EXPECT_FALSE(ui.shows("Cancelar"));
            }
            return !screen.busy();
        },
        draw);
    if (frames_while_unlocking > 0) EXPECT_TRUE(line_seen);
    EXPECT_EQ(platform.save_calls.size(), 1u);
    EXPECT_EQ(screen.status, OpStatus::none());
    EXPECT_FALSE(screen.pending.has_value()) << "the unlocked key is dropped with the cancelled dialog";
}

TEST(SingleFileSteps, ACancelBeforeTheFirstChunkWritesNothingAndCancelledUnlocksHandNothingBack) {
    TempDir dir;
    write_file(dir / "c.bvd", simple_container(PASS, pattern(300000), "c.bin"));
    write_file(dir / "viejo", bytes_of("viejo"));
    TaskControl control;
    UnlockOutcome unlocked = unlock_container(dir / "c.bvd", bytes_of(PASS), control);
    ASSERT_TRUE(unlocked.unlocked.has_value()) << unlocked.failure.message;
    EXPECT_GT(unlocked.unlocked->stream_bytes, 300000u + 5 * 16);
    EXPECT_LT(unlocked.unlocked->stream_bytes, fs::file_size(dir / "c.bvd"));
    control.cancel();
    DecryptOutcome outcome = decrypt_unlocked(*unlocked.unlocked, dir / "viejo", control);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(read_file(dir / "viejo"), bytes_of("viejo"));
    EXPECT_EQ(entries_of(dir.path()), (std::vector<fs::path>{"c.bvd", "viejo"}));

    UnlockOutcome late = unlock_container(dir / "c.bvd", bytes_of(PASS), control);
    EXPECT_FALSE(late.unlocked.has_value());
    EXPECT_EQ(late.failure, OpStatus::none());

    // Uncancelled, the bar ends exactly full: every byte of the stream is counted, once.
    TaskControl whole;
    UnlockOutcome again = unlock_container(dir / "c.bvd", bytes_of(PASS), whole);
    ASSERT_TRUE(again.unlocked.has_value());
    const std::uint64_t total = again.unlocked->stream_bytes;
    DecryptOutcome saved = decrypt_unlocked(*again.unlocked, dir / "nuevo", whole);
    EXPECT_EQ(saved.status, OpStatus::saved(dir / "nuevo"));
    const TaskProgress p = whole.progress(std::chrono::steady_clock::now());
    EXPECT_EQ(p.total, total);
    EXPECT_EQ(p.done, total);
    EXPECT_EQ(read_file(dir / "nuevo"), pattern(300000));
}

}  // namespace
}  // namespace bvd
