// The drives-and-folders tree over names and folders that are not what a tidy disk holds: names
// that are not UTF-8 (shown lossy, yet the click opens that very file), a folder this process may
// not read, volumes that have vanished. The tree draws, the others keep working.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <linux/capability.h>
#endif
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include "browse/explore_screen.h"
#include "browse/fs_tree.h"
#include "shell/theme.h"
#include "support/fixture_writer.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"
#include "support/ui/settle.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;

constexpr std::string_view PASS = "clave";
const std::string REPLACEMENT = "\xEF\xBF\xBD";

std::string row(std::string_view name) { return std::string(ui::ICON_LOCK) + "  " + std::string(name); }
std::string folder_row(std::string_view name, bool open) {
    return std::string(open ? ui::ICON_FOLDER_OPEN : ui::ICON_FOLDER) + "  " + std::string(name);
}

class HostileDrivesTree : public ::testing::Test {
protected:
    void SetUp() override { platform.volumes = {tmp.path()}; }

    void expand(const fs::path& folder) { tree.expanded.insert(path_key(folder)); }

    // Frames of the explore view until every folder shown open has been read and nothing runs; a
    // picked container is applied as the frame loop does.
    void frame() {
        const auto draw = [this] {
            show_explore_screen(explore);
        };
        ui.frame(draw);
        EXPECT_TRUE(testing::run_until([this] { return !tree.listing_pending() && !explore.busy(); },
                                       [&] { ui.frame(draw); }));
        ui.frame(draw);
    }
    void click(const std::string& label) {
        ui.click(label, [this] {
            show_explore_screen(explore);
        });
    }
    Bytes open_with_passphrase() {
        explore.passphrase.assign(PASS);
        explore.open_selected();
        frame();
        if (!explore.opened) {
            ADD_FAILURE() << "not opened: " << explore.status.message;
            return {};
        }
        // Only the preview is kept: the content is what "Extraer" writes.
        const fs::path saved = out / ("saved-" + std::to_string(++saves));
        platform.save_answers.push_back(saved);
        explore.extract_opened();
        frame();
        if (explore.status != OpStatus::saved(saved)) {
            ADD_FAILURE() << "not saved: " << explore.status.message;
            return {};
        }
        return read_file(saved);
    }

    TempDir tmp;
    TempDir out;
    int saves = 0;
    testing::FakePlatform platform;
    testing::UiHarness ui;
    ExploreScreen explore{platform};
    FsTree& tree = explore.tree;
};

TEST_F(HostileDrivesTree, NamesThatAreNotUtf8AreShownLossyAndOpenTheirOwnFile) {
    // "café" spelled in Latin-1 (not UTF-8) beside the same word in UTF-8, each with its own content;
    // and a Latin-1 folder holding a third container.
    const fs::path latin1 = tmp / std::string("caf\xE9.bvd");
    const fs::path utf8 = tmp / std::string("caf\xC3\xA9.bvd");
    const fs::path folder = tmp / std::string("a\xF1o\xFF");
    write_file(latin1, simple_container(PASS, bytes_of("latin-1"), "l.txt"));
    write_file(utf8, simple_container(PASS, bytes_of("utf-8"), "u.txt"));
    fs::create_directory(folder);
    write_file(folder / "dentro.bvd", simple_container(PASS, bytes_of("en la carpeta"), "d.txt"));
    expand(tmp.path());

    frame();
    EXPECT_TRUE(ui.shows(row("caf" + REPLACEMENT + ".bvd")));
    EXPECT_TRUE(ui.shows(row("caf\xC3\xA9.bvd")));
    const std::string folder_label = "a" + REPLACEMENT + "o" + REPLACEMENT;
    ASSERT_TRUE(ui.shows(folder_row(folder_label, false)));

    click(row("caf" + REPLACEMENT + ".bvd"));
    ASSERT_EQ(explore.selected, latin1);
    EXPECT_EQ(open_with_passphrase(), bytes_of("latin-1"));

    click(row("caf\xC3\xA9.bvd"));
    ASSERT_EQ(explore.selected, utf8);
    EXPECT_EQ(open_with_passphrase(), bytes_of("utf-8"));

    click(folder_row(folder_label, false));
    frame();
    click(row("dentro.bvd"));
    ASSERT_EQ(explore.selected, folder / "dentro.bvd");
    EXPECT_EQ(open_with_passphrase(), bytes_of("en la carpeta"));
}

TEST_F(HostileDrivesTree, NamesHoldingImGuiIdMarkersAreShownWholeAndOpenTheirOwnFile) {
    write_file(tmp / "a##b.bvd", simple_container(PASS, bytes_of("con marcas"), "m.txt"));
    write_file(tmp / "a.bvd", simple_container(PASS, bytes_of("sin marcas"), "s.txt"));
    expand(tmp.path());
    frame();
    EXPECT_TRUE(ui.shows(row("a##b.bvd")));
    EXPECT_TRUE(ui.shows(row("a.bvd")));
    click(row("a##b.bvd"));
    ASSERT_EQ(explore.selected, tmp / "a##b.bvd");
    EXPECT_EQ(open_with_passphrase(), bytes_of("con marcas"));
}

// Root reads any folder whatever its mode; for this test the thread gives up the two capabilities
// that allow it, and takes them back afterwards.
#if defined(__linux__)
class WithoutReadOverride {
public:
    WithoutReadOverride() {
        if (::geteuid() != 0) return;
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) reduced[cap / 32].effective &= ~(1u << (cap % 32));
        dropped_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutReadOverride() {
        if (dropped_) ::syscall(SYS_capset, &header_, saved_);
    }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};
#else
// Elsewhere nobody here holds a right to read folders of mode 000 (the test skips if one does).
struct WithoutReadOverride {
    WithoutReadOverride() {}
};
#endif

bool can_open_dir(const fs::path& path) {
    DIR* dir = ::opendir(path.c_str());
    if (dir != nullptr) ::closedir(dir);
    return dir != nullptr;
}

TEST_F(HostileDrivesTree, UnreadableFolderOpensEmptyAndItsNeighboursStillList) {
    const fs::path locked = tmp / "cerrada";
    const fs::path open = tmp / "abierta";
    fs::create_directory(locked);
    fs::create_directory(open);
    write_file(locked / "oculto.bvd", simple_container(PASS, bytes_of("x")));
    write_file(open / "visible.bvd", simple_container(PASS, bytes_of("visible")));
    ::chmod(locked.c_str(), 0);

    {
        WithoutReadOverride as_a_user;
        if (can_open_dir(locked)) {
            ::chmod(locked.c_str(), 0755);
            GTEST_SKIP() << "this process reads folders of mode 000 (no way to drop that right here)";
        }
        expand(tmp.path());
        expand(locked);
        expand(open);
        ui.frames(2, [this] { show_explore_screen(explore); });
        EXPECT_TRUE(testing::run_until([this] { return !tree.listing_pending(); },
                                       [this] { ui.frame([this] { show_explore_screen(explore); }); }));
        ui.frame([this] { show_explore_screen(explore); });
    }
    ::chmod(locked.c_str(), 0755);

    EXPECT_TRUE(ui.shows(folder_row("cerrada", true)));
    EXPECT_FALSE(ui.shows(row("oculto.bvd")));
    EXPECT_TRUE(ui.shows(row("visible.bvd")));
    EXPECT_TRUE(tree.listing(locked).empty()) << "cached as read: empty, never refreshed";

    click(row("visible.bvd"));
    EXPECT_EQ(open_with_passphrase(), bytes_of("visible"));
}

// No "/Volumes" here, and volumes that disappear between two frames: the roots are the working
// directory and "/" and whatever still answers; a vanished volume draws as an empty folder.
TEST_F(HostileDrivesTree, MissingOrVanishedVolumesDrawWithoutThem) {
    ASSERT_FALSE(fs::exists("/Volumes"));
    platform.volumes.clear();
    const auto roots = fs_roots(platform);
    ASSERT_FALSE(roots.empty());
    EXPECT_EQ(std::count(roots.begin(), roots.end(), fs::path("/")), 1);
    frame();
    EXPECT_TRUE(ui.shows(folder_row("/", tree.is_expanded("/"))));

    const fs::path gone = tmp / "USB";
    platform.volumes = {gone};
    expand(gone);
    frame();
    EXPECT_TRUE(ui.shows(folder_row(gone.string(), true)));
    EXPECT_TRUE(tree.listing(gone).empty());
}

}  // namespace
}  // namespace bvd

namespace bvd {
namespace {

// A double click on a folder row of the drives tree leaves it open, from closed and from open.
TEST_F(HostileDrivesTree, ADoubleClickLeavesAFolderOpen) {
    fs::create_directories(tmp.path() / "carpeta" / "dentro");
    expand(tmp.path());
    frame();
    const std::string closed = folder_row("carpeta", false), opened = folder_row("carpeta", true);
    ASSERT_TRUE(ui.shows(closed));
    const ui::ProbeItem item = *ui.find(closed);
    const ImVec2 at{(item.min.x + item.max.x) / 2, (item.min.y + item.max.y) / 2};
    const auto draw = [this] {
        show_explore_screen(explore);
    };
    ui.click_at(at, draw);
    ui.click_at(at, draw);
    ui.frames(2, draw);
    EXPECT_TRUE(ui.shows(opened)) << "the second click closed it again";
    // Its listing is read off the frame.
    EXPECT_TRUE(testing::run_until([this] { return !tree.listing_pending(); }, [&] { ui.frame(draw); }));
    ui.frame(draw);
    EXPECT_TRUE(ui.shows(opened));
    EXPECT_TRUE(ui.shows(folder_row("dentro", false)));
    ui.frames(30, draw);
    ui.click_at(at, draw);
    ui.click_at(at, draw);
    ui.frames(2, draw);
    EXPECT_TRUE(ui.shows(opened));
}

}  // namespace
}  // namespace bvd
