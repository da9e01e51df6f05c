// The drives tree reads folders off the frame: a folder that takes long (or never answers, as a
// hung network share) shows a muted "…" row, every frame stays quick, and the other folders list.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>

#include "browse/fs_tree.h"
#include "shell/texts.h"
#include "shell/theme.h"
#include "support/fixture_writer.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"
#include "support/ui/settle.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;

std::string folder_row(std::string_view name, bool open) {
    return std::string(open ? ui::ICON_FOLDER_OPEN : ui::ICON_FOLDER) + "  " + std::string(name);
}
std::string row(std::string_view name) { return std::string(ui::ICON_LOCK) + "  " + std::string(name); }

// A lister that holds one folder until released; the others list at once. It shares nothing with
// the test but this block, which the abandoned read keeps alive as long as it needs it.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::atomic<int> held{0};
};

class SlowFolder : public ::testing::Test {
protected:
    void SetUp() override {
        previous_cwd = fs::current_path();
        fs::create_directories(dir / "lenta");
        fs::create_directories(dir / "rapida");
        std::ofstream(dir / "lenta" / "tarde.bvd") << "x";
        std::ofstream(dir / "rapida" / "pronto.bvd") << "x";
        fs::current_path(dir.path());
        tree.expanded.insert(path_key(dir.path()));
        tree.lister = [gate = gate, slow = path_key(dir / "lenta")](const fs::path& folder) {
            if (path_key(folder) == slow) {
                ++gate->held;
                gate->opened.wait();
            }
            return list_folder(folder);
        };
    }
    void TearDown() override {
        gate->open.set_value();
        fs::current_path(previous_cwd);
    }
    // One frame, timed.
    double timed_frame() {
        const auto start = std::chrono::steady_clock::now();
        ui.frame(draw);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    fixtures::TempDir dir;
    fs::path previous_cwd;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    testing::FakePlatform platform;
    testing::UiHarness ui;
    FsTree tree;
    std::function<void()> draw = [this] { show_fs_tree(tree, platform, std::nullopt); };
};

TEST_F(SlowFolder, AHeldFolderShowsItsDotsRowWhileTheRestListsAndEveryFrameStaysQuick) {
    ASSERT_TRUE(testing::run_until([&] { return ui.shows(folder_row("rapida", false)); }, [&] { ui.frame(draw); }));
    tree.toggle(dir / "lenta");
    tree.toggle(dir / "rapida");
    double slowest = 0;
    ASSERT_TRUE(testing::run_until([&] { return ui.shows(row("pronto.bvd")); },
                                   [&] { slowest = std::max(slowest, timed_frame()); }));
    ASSERT_TRUE(testing::run_until([&] { return gate->held == 1; }, [&] { slowest = std::max(slowest, timed_frame()); }))
        << "the held folder is being read";
    for (int i = 0; i < 20; ++i) slowest = std::max(slowest, timed_frame());
    EXPECT_LT(slowest, 0.25) << "a frame waited for the held folder";
    EXPECT_TRUE(ui.shows(folder_row("lenta", true)));
    const ui::ProbeItem* dots = ui.find(texts::TREE_LISTING);
    ASSERT_NE(dots, nullptr);
    EXPECT_EQ(dots->colour, ui::color(ui::MUTED));
    EXPECT_FALSE(ui.shows(row("tarde.bvd")));
    EXPECT_TRUE(tree.listing_pending());

    gate->open.set_value();
    gate = std::make_shared<Gate>();  // TearDown's release goes to a fresh gate
    ASSERT_TRUE(testing::run_until([&] { return !tree.listing_pending(); }, [&] { ui.frame(draw); }));
    ui.frame(draw);
    EXPECT_TRUE(ui.shows(row("tarde.bvd")));
    EXPECT_FALSE(ui.shows(texts::TREE_LISTING));
    // Read once: closing and opening again reads nothing more.
    tree.toggle(dir / "lenta");
    ui.frame(draw);
    tree.toggle(dir / "lenta");
    ui.frame(draw);
    EXPECT_FALSE(tree.listing_pending());
    EXPECT_TRUE(ui.shows(row("tarde.bvd")));
}

TEST_F(SlowFolder, ATreeDroppedWhileAFolderNeverAnswersDoesNotWaitForIt) {
    auto doomed = std::make_unique<FsTree>(seeded_fs_tree(dir.path()));
    doomed->lister = tree.lister;
    doomed->expanded.insert(path_key(dir / "lenta"));
    const auto draw_doomed = [&] { show_fs_tree(*doomed, platform, std::nullopt); };
    ASSERT_TRUE(testing::run_until([&] { return gate->held == 1; }, [&] { ui.frame(draw_doomed); }));
    const auto start = std::chrono::steady_clock::now();
    doomed.reset();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.25);
    // The abandoned read ends once its folder answers, touching only what it owns.
}

}  // namespace
}  // namespace bvd
