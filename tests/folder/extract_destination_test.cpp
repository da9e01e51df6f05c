// The folder pane's "Extraer" onto a destination that is no file (a FIFO, a link to one, a device):
// refused in Spanish without being opened, on both of its save paths.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "folder/folder_screen.h"
#include "support/fixture_writer.h"
#include "support/folder_fixture.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"
#include "support/ui/task_wait.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;

constexpr std::string_view NOT_A_FILE = "No se pudo guardar: es una tubería, un socket o un dispositivo, no un archivo.";

struct Case {
    const char* name;
    bool in_memory;     // saved from the plaintext the check kept, else decrypted again on its way
    const char* where;  // "fifo", "link", or a device's path
};

TEST(ExtractDestination, AFifoOrADeviceIsRefusedWithoutBeingOpened) {
    const Case cases[] = {
        {"kept, FIFO", true, "fifo"},     {"kept, link to a FIFO", true, "link"},     {"kept, device", true, "/dev/null"},
        {"streamed, FIFO", false, "fifo"}, {"streamed, link to a FIFO", false, "link"}, {"streamed, device", false, "/dev/null"},
    };
    TempDir store;
    test::FolderRecipe recipe;
    recipe.nodes = {test::file_node(2, 1, "nota.txt", pattern(50000, 7))};
    test::write_folder(store.path(), recipe);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        fs::path destination = c.where;
        if (destination.is_relative()) {
            ASSERT_EQ(::mkfifo((out / "fifo").c_str(), 0600), 0);
            if (std::string_view(c.where) == "link") fs::create_symlink(out / "fifo", out / "link");
            destination = out / c.where;
        }
        const auto before = out.entries();
        testing::UiHarness ui;
        testing::FakePlatform platform;
        FolderScreen screen{platform};
        screen.temporaries = std::make_shared<TemporaryNames>();
        screen.chosen = store.path();
        screen.passphrase.assign(recipe.passphrase);
        screen.unlock();
        ASSERT_TRUE(testing::finish_tasks(screen));
        ASSERT_TRUE(screen.vault.has_value()) << screen.status.message;
        screen.selected = SelectedFile{};
        screen.selected->ino = 2;
        screen.selected->size = 50000;
        screen.selected->name = "nota.txt";
        if (!c.in_memory) screen.extract_memory_budget = 1024;
        platform.save_answers = {destination};
        screen.extract_selected();
        const bool ended = testing::finish_tasks(screen, 20);
        if (!ended) {
            // A writer blocked in open(): a reader lets it go, so the test can end.
            const int fd = ::open(destination.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            testing::finish_tasks(screen);
            if (fd >= 0) ::close(fd);
        }
        EXPECT_TRUE(ended) << "the save waited on the destination";
        EXPECT_EQ(screen.status, OpStatus::failed(std::string(NOT_A_FILE)));
        EXPECT_EQ(out.entries(), before);
        struct stat st {};
        ASSERT_EQ(::stat(destination.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode));
    }
}

}  // namespace
}  // namespace bvd
