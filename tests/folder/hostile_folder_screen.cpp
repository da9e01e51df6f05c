// A protected folder with a lying index, opened the way the user opens it: chosen, unlocked from the
// screen, drawn frame after frame. Folders in a loop, a chain 10,000 levels deep, a file claiming
// 2^63 bytes and a blob name leading out of the folder: the tree builds and draws, every preview
// either shows the real content or its fixed message, and the screen keeps working.
#include <gtest/gtest.h>

#include <string>

#include "folder/folder_screen.h"
#include "support/fixture_writer.h"
#include "support/folder_fixture.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"
#include "support/ui/settle.h"
#include "support/ui/task_wait.h"

namespace bvd {
namespace {

using namespace fixtures;
using test::file_node;
using test::folder_node;

constexpr std::uint64_t LEVELS = 10'000;
constexpr std::uint64_t DEEP_FILE = 100 + LEVELS;
constexpr std::uint64_t HUGE_FILE = 20;
constexpr std::uint64_t ESCAPING_FILE = 21;

class HostileFolderScreen : public ::testing::Test {
protected:
    void SetUp() override {
        test::FolderRecipe recipe;
        recipe.nodes = {folder_node(2, ROOT_INO, "loop"), folder_node(3, 2, "b"), folder_node(2, 3, "back"),
                      folder_node(4, 4, "self"), folder_node(6, ROOT_INO, "deep")};
        for (std::uint64_t i = 0; i < LEVELS; ++i) recipe.nodes.push_back(folder_node(100 + i, i == 0 ? 6 : 99 + i, "d"));
        recipe.nodes.push_back(file_node(DEEP_FILE, 99 + LEVELS, "fondo.txt", bytes_of("abajo de todo")));
        auto huge = file_node(HUGE_FILE, ROOT_INO, "enorme.txt", bytes_of("pocos bytes"));
        huge.size = std::uint64_t{1} << 63;
        recipe.nodes.push_back(huge);
        auto escaping = file_node(ESCAPING_FILE, ROOT_INO, "fuera.txt", bytes_of("no deberías verme"));
        escaping.blob_id = "../fuera";
        recipe.nodes.push_back(escaping);
        // The escaping name's blob lands beside the store's header, where "../fuera" would reach.
        test::write_folder(tmp.path(), recipe);
        passphrase = recipe.passphrase;
    }

    void unlock() {
        screen.chosen = tmp.path();
        screen.passphrase.assign(passphrase);
        screen.unlock();
        testing::finish_tasks(screen);
        ASSERT_TRUE(screen.vault.has_value()) << screen.status.message;
    }

    std::string preview_text() const {
        if (!screen.selected) return "<nothing selected>";
        if (const auto* text = screen.selected->preview.text()) return text->text;
        if (const auto* message = screen.selected->preview.message()) return message->text;
        return "<picture>";
    }

    TempDir tmp;
    std::string passphrase;
    testing::FakePlatform platform;
    testing::UiHarness ui;
    FolderScreen screen{platform};
    std::function<void()> draw = [this] {
        screen.take_outcomes();
        if (screen.vault) {
            screen.show_browser();
        } else {
            screen.show_unlock_screen();
        }
    };
};

TEST_F(HostileFolderScreen, UnlocksBuildsAndDrawsTheTree) {
    ASSERT_TRUE(std::filesystem::exists(tmp / "fuera"));
    unlock();
    ASSERT_FALSE(screen.tree.empty());
    ui.frames(3, draw);
    EXPECT_TRUE(ui.shows(folder_row_label("loop")));
    EXPECT_TRUE(ui.shows(folder_row_label("back")));
    EXPECT_TRUE(ui.shows(folder_row_label("deep")));
    EXPECT_TRUE(ui.shows(file_row_label("enorme.txt")));
}

TEST_F(HostileFolderScreen, PreviewsShowTheRealContentOrTheReadMessage) {
    unlock();
    ui.frame(draw);

    screen.load_preview({DEEP_FILE, 13, "fondo.txt"});
    ASSERT_TRUE(testing::settle_preview(screen));
    EXPECT_EQ(preview_text(), "abajo de todo");

    screen.load_preview({HUGE_FILE, std::uint64_t{1} << 63, "enorme.txt"});
    ASSERT_TRUE(testing::settle_preview(screen));
    EXPECT_EQ(preview_text(), "pocos bytes");

    screen.load_preview({ESCAPING_FILE, 17, "fuera.txt"});
    ASSERT_TRUE(testing::settle_preview(screen));
    EXPECT_EQ(preview_text(), MESSAGE_READ_FAILED);

    // The screen carries on: drawing, and reading a sound file again.
    ui.frames(2, draw);
    screen.load_preview({DEEP_FILE, 13, "fondo.txt"});
    ASSERT_TRUE(testing::settle_preview(screen));
    EXPECT_EQ(preview_text(), "abajo de todo");
    EXPECT_TRUE(screen.vault->open_files.empty());
}

}  // namespace
}  // namespace bvd
