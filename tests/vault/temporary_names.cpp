// The registry a signal handler empties: it unlinks exactly the names still registered, each once,
// inside the folder each was registered with, and never fails a writer when it is full.
#include "bvd/vault.h"
#include "support/fixture_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace bvd {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;

TEST(TemporaryNames, RemoveAllUnlinksWhatIsStillRegisteredOnce) {
    TempDir dir;
    fs::create_directory(dir / "a");
    OutputFolder folder;
    ASSERT_EQ(OutputFolder::open(dir / "a", folder), 0);
    auto names = std::make_unique<TemporaryNames>();
    for (const char* name : {".x.bvd-part-1", ".y.bvd-part-2", ".z.bvd-part-3"}) write_file(dir / "a" / name, bytes_of("p"));
    write_file(dir / ".x.bvd-part-1", bytes_of("same name, another folder"));
    const int x = names->add(folder.fd(), ".x.bvd-part-1");
    const int y = names->add(folder.fd(), ".y.bvd-part-2");
    ASSERT_GE(x, 0);
    ASSERT_GE(y, 0);
    EXPECT_EQ(names->count(), 2u);
    names->remove(y);  // renamed into place meanwhile: no longer ours to remove
    EXPECT_EQ(names->count(), 1u);
    names->remove_all();
    EXPECT_FALSE(fs::exists(dir / "a/.x.bvd-part-1"));
    EXPECT_TRUE(fs::exists(dir / "a/.y.bvd-part-2"));
    EXPECT_TRUE(fs::exists(dir / "a/.z.bvd-part-3"));
    EXPECT_TRUE(fs::exists(dir / ".x.bvd-part-1"));  // the folder's descriptor, not the path, decides
    write_file(dir / "a/.x.bvd-part-1", bytes_of("made again"));
    names->remove_all();
    names->remove(x);
    EXPECT_TRUE(fs::exists(dir / "a/.x.bvd-part-1"));
}

TEST(TemporaryNames, AFullRegistryOrALongNameOnlyGoesUnregistered) {
    auto names = std::make_unique<TemporaryNames>();
    EXPECT_EQ(names->add(AT_FDCWD, std::string(TemporaryNames::NAME_MAX_BYTES + 1, 'n')), -1);
    EXPECT_GE(names->add(AT_FDCWD, std::string(TemporaryNames::NAME_MAX_BYTES, 'n')), 0);
    for (std::size_t i = 1; i < TemporaryNames::CAPACITY; ++i) ASSERT_GE(names->add(AT_FDCWD, "n" + std::to_string(i)), 0);
    EXPECT_EQ(names->add(AT_FDCWD, "one too many"), -1);
    EXPECT_EQ(names->count(), TemporaryNames::CAPACITY);
    names->remove(7);
    EXPECT_EQ(names->add(AT_FDCWD, "room again"), 7);
}

// Writers on several threads register and drop names at once while a handler could run.
TEST(TemporaryNames, ThreadsShareOneRegistry) {
    auto names = std::make_unique<TemporaryNames>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&names, t] {
            for (int i = 0; i < 2000; ++i) {
                const int ticket = names->add(AT_FDCWD, "/nonexistent/t" + std::to_string(t) + "-" + std::to_string(i));
                ASSERT_GE(ticket, 0);
                names->remove(ticket);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(names->count(), 0u);
}

}  // namespace
}  // namespace bvd
