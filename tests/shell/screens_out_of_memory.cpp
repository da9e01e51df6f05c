// Memory running short in the middle of a screen's operation, in the library or in the screen's
// own work (its dialogs, its messages, its preview): each allocation is made to fail in turn, and
// the operation ends with a status, never with an exception that would end the window.
#include <gtest/gtest.h>

#include <functional>

#include "browse/explore_screen.h"
#include "browse/single_file_screen.h"
#include "support/fixture_writer.h"
#include "support/release_watch.h"
#include "support/ui/fake_platform.h"
#include "support/ui/settle.h"
#include "support/ui/task_wait.h"

namespace bvd {
namespace {

using namespace fixtures;
using test::FailingAllocation;

const std::string PASS = "clave";

// Runs `act` with each of its allocations failing in turn (`prepare` first, with memory to
// spare); every run must end without an exception. Returns how many allocations were tried.
std::size_t sweep(const char* what, const std::function<void()>& prepare, const std::function<void()>& act,
                  const std::function<void()>& check) {
    for (std::size_t n = 0; n < 20000; ++n) {
        prepare();
        bool happened = false;
        try {
            FailingAllocation failing(n);
            act();
            happened = failing.happened();
        } catch (...) {
            ADD_FAILURE() << what << ": allocation " << n << " escaped the operation";
            return n;
        }
        check();
        if (!happened) return n;
    }
    ADD_FAILURE() << what << ": never finished";
    return 0;
}

// The work runs off the frame; its outcome is taken (and may fail to be) on this thread.
void settle(ExploreScreen& explore) {
    EXPECT_TRUE(testing::run_until([&] { return !explore.busy(); }, [&] { explore.take_outcomes(); }));
}

TEST(ScreensOutOfMemory, AnythingThatEscapesAnOperationBecomesAFailedStatus) {
    TempDir dir;
    write_file(dir / "c.bvd", simple_container(PASS, pattern(70000), "datos.txt"));
    testing::FakePlatform platform;

    SingleFileScreen single{platform};
    const auto single_done = [&] {
        EXPECT_NE(single.status.kind, OpStatus::Kind::None);
        if (single.status.kind == OpStatus::Kind::Saved) EXPECT_EQ(read_file(dir / "out"), pattern(70000));
    };
    EXPECT_GT(sweep("decrypt", [&] {
                  single.choose_file(dir / "c.bvd");
                  single.passphrase.assign(PASS);
                  platform.save_answers = {dir / "out"};
                  std::filesystem::remove(dir / "out");
              },
              // The allocations that fail are this thread's: starting the steps, taking and applying
              // their outcomes. What fails on the worker is handed back and taken the same way
              // (tests/shell/task_test.cpp).
              [&] {
                  single.decrypt();
                  testing::finish_tasks(single);
              },
              single_done),
              0u);
    EXPECT_EQ(single.status.kind, OpStatus::Kind::Saved);

    ExploreScreen explore{platform};
    EXPECT_GT(sweep("open_selected", [&] {
                  explore.pick_container(dir / "c.bvd");
                  explore.passphrase.assign(PASS);
              },
              [&] {
                  explore.open_selected();
                  settle(explore);
              },
              [&] { EXPECT_TRUE(explore.opened.has_value() || explore.status.kind == OpStatus::Kind::Failed); }),
              0u);
    ASSERT_TRUE(explore.opened.has_value());
    EXPECT_GT(sweep("extract_opened", [&] {
                  platform.save_answers = {dir / "saved"};
                  explore.status = OpStatus::none();
              },
              [&] {
                  explore.extract_opened();
                  settle(explore);
              },
              [&] { EXPECT_NE(explore.status.kind, OpStatus::Kind::None); }),
              0u);
    EXPECT_EQ(explore.status.kind, OpStatus::Kind::Saved);
    EXPECT_EQ(read_file(dir / "saved"), pattern(70000));
}

}  // namespace
}  // namespace bvd
