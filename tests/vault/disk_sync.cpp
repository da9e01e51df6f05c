// The order that makes a batch durable where fsync leaves data in the drive's cache (Apple): every
// file synced first, then one cache flush per device, through a file whose own sync worked and
// after every sync it must cover. Run here with stand-ins for the two system calls.
#include "disk_sync.h"
#include "support/fixture_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace bvd {
namespace {

// What the stand-ins were asked, in order ("sync 3", "flush 4"), and what each answers.
std::vector<std::string> calls;
std::map<int, int> sync_answers, flush_answers;  // by descriptor; absent: success

int fake_sync(int fd) {
    calls.push_back("sync " + std::to_string(fd));
    return sync_answers.count(fd) ? sync_answers[fd] : 0;
}
int fake_flush(int fd) {
    calls.push_back("flush " + std::to_string(fd));
    return flush_answers.count(fd) ? flush_answers[fd] : 0;
}

TEST(DiskSync, EveryFileSyncsThenEachDeviceFlushesOnceAfterAllOfItsSyncs) {
    struct Case {
        const char* what;
        std::vector<SyncTarget> targets;  // fd, dev, err in
        std::map<int, int> sync_answers, flush_answers;
        std::vector<std::string> calls;
        std::vector<int> outcomes;
    };
    const std::vector<Case> cases = {
        {"two devices, all well", {{3, 1, 0}, {4, 2, 0}, {5, 1, 0}, {6, 2, 0}}, {}, {},
         {"sync 3", "sync 4", "sync 5", "sync 6", "flush 6", "flush 5"}, {0, 0, 0, 0}},
        {"one device", {{3, 7, 0}, {4, 7, 0}, {5, 7, 0}}, {}, {}, {"sync 3", "sync 4", "sync 5", "flush 5"}, {0, 0, 0}},
        // The flush goes through a file that synced: the last one on its device did not.
        {"the last file's sync fails", {{3, 1, 0}, {4, 1, 0}}, {{4, EIO}}, {}, {"sync 3", "sync 4", "flush 3"}, {0, EIO}},
        // Its data may still be in the drive's cache: no file on that device is durable.
        {"a flush fails", {{3, 1, 0}, {4, 2, 0}, {5, 1, 0}, {6, 1, 0}}, {{6, ENOSPC}}, {{5, EIO}},
         {"sync 3", "sync 4", "sync 5", "sync 6", "flush 5", "flush 4"}, {EIO, 0, EIO, ENOSPC}},
        // A network or FUSE filesystem without the flush: what fsync gave is the outcome.
        {"no flush there", {{3, 1, 0}, {4, 1, 0}}, {{3, EIO}}, {{4, -1}}, {"sync 3", "sync 4", "flush 4"}, {EIO, 0}},
        // Failed before the batch, or no descriptor: left alone, never synced or flushed through.
        {"failed already", {{3, 1, EEXIST}, {-1, 1, 0}, {5, 1, 0}}, {}, {}, {"sync 5", "flush 5"}, {EEXIST, EBADF, 0}},
        {"nothing synced on a device", {{3, 1, 0}, {4, 2, 0}}, {{4, EIO}}, {}, {"sync 3", "sync 4", "flush 3"}, {0, EIO}},
        {"an empty batch", {}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        sync_answers = c.sync_answers;
        flush_answers = c.flush_answers;
        std::vector<SyncTarget> targets = c.targets;
        sync_then_flush_devices(targets, fake_sync, fake_flush);
        EXPECT_EQ(calls, c.calls);
        std::vector<int> outcomes;
        for (const auto& t : targets) outcomes.push_back(t.err);
        EXPECT_EQ(outcomes, c.outcomes);
    }
}

// With the real calls: a file and a folder reach the disk, and a closed descriptor is reported.
TEST(DiskSync, OneFileOrFolderWithTheSystemsOwnCalls) {
    fixtures::TempDir dir;
    const int file = ::open((dir / "f").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "data", 4), 4);
    EXPECT_EQ(sync_to_disk(file), 0);
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    EXPECT_EQ(sync_to_disk(folder), 0);
    ::close(folder);
    ::close(file);
    EXPECT_EQ(sync_to_disk(file), EBADF);
}

}  // namespace
}  // namespace bvd
