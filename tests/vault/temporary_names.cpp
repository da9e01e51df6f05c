// The registry a signal handler empties: it unlinks exactly the names still registered, each once,
// inside the folder each was registered with, and never fails a writer when it is full.
#include "bvd/vault.h"
#include "support/fixture_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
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


// remove_all() may run while writers go on (a window closing with a save stuck): a name it took is
// no longer the writer's, and nothing is registered after it, so no file is made that nobody removes.
TEST(TemporaryNames, AfterRemoveAllTakenNamesAreNotTheWritersAndNothingNewIsRegistered) {
    TempDir dir;
    OutputFolder folder;
    ASSERT_EQ(OutputFolder::open(dir.path(), folder), 0);
    auto names = std::make_unique<TemporaryNames>();
    write_file(dir / ".a.bvd-part-1", bytes_of("p"));
    const int a = names->add(folder.fd(), ".a.bvd-part-1");
    const int b = names->add(folder.fd(), ".b.bvd-part-2");
    ASSERT_GE(a, 0);
    EXPECT_TRUE(names->remove(b)) << "still registered: the writer's own to drop";
    names->remove_all();
    EXPECT_FALSE(fs::exists(dir / ".a.bvd-part-1"));
    EXPECT_FALSE(names->remove(a)) << "taken and unlinked by remove_all";
    EXPECT_EQ(names->add(folder.fd(), ".c.bvd-part-3"), TemporaryNames::CLOSED);
    EXPECT_EQ(names->count(), 0u);
}

// The writer's paths where its file has a name before the commit (FAT, exFAT, macOS have no unnamed
// files), forced here on the local filesystem through what the folder is told it can do.
struct WriterPath {
    const char* name;
    Replace replace;
    int unnamed_files, rename_noreplace, hard_links;  // -1 found out, 0 missing
};
constexpr WriterPath WRITER_PATHS[] = {
    {"unnamed where the system has it, linked to its name", Replace::Never, -1, -1, -1},
    {"unnamed where the system has it, named to be renamed over", Replace::Allowed, -1, -1, -1},
    {"named, renamed over the name", Replace::Allowed, 0, -1, -1},
    {"named, files only", Replace::FilesOnly, 0, -1, -1},
    {"named, rename that refuses to replace", Replace::Never, 0, -1, -1},
    {"named, hard link", Replace::Never, 0, 0, -1},
    {"named, claim of the final name (FAT)", Replace::Never, 0, 0, 0},
};

OutputFolder folder_for(const WriterPath& path, const fs::path& dir) {
    OutputFolder folder;
    EXPECT_EQ(OutputFolder::open(dir, folder), 0);
    folder.abilities().unnamed_files.store(path.unnamed_files);
    folder.abilities().rename_noreplace.store(path.rename_noreplace);
    folder.abilities().hard_links.store(path.hard_links);
    return folder;
}

bool holds_hidden_name(const TempDir& dir) {
    for (const auto& name : dir.entries())
        if (name.find(".bvd-part-") != std::string::npos) return true;
    return false;
}

// A writer whose temporary was removed by the close puts nothing in place at its commit (no file,
// no empty claim); one made after the close makes nothing at all. An unnamed file linked to its
// name at the commit never has a name of its own and is untouched; one that replaces takes a
// hidden name first, which is refused once the close has begun.
TEST(TemporaryNames, WritersAroundRemoveAllLeaveNothingOnEveryPath) {
    for (const WriterPath& path : WRITER_PATHS) {
        SCOPED_TRACE(path.name);
        TempDir dir;
        OutputFolder folder = folder_for(path, dir.path());
        auto names = std::make_unique<TemporaryNames>();
        auto before = SafeFileWriter::create_in(folder, "antes.bin", {}, path.replace, names.get());
        ASSERT_TRUE(before) << before.error().display();
        ASSERT_TRUE(before->write(pattern(20000, 1)));
        ASSERT_TRUE(before->flush());
        const bool named = holds_hidden_name(dir);
        if (path.unnamed_files == 0) ASSERT_TRUE(named);

        names->remove_all();
        EXPECT_FALSE(holds_hidden_name(dir));
        const bool linked = !named && path.replace == Replace::Never;
        auto committed = before->commit();
        EXPECT_EQ(static_cast<bool>(committed), linked);
        auto after = SafeFileWriter::create_in(folder, "despues.bin", {}, path.replace, names.get());
        if (after) {
            EXPECT_FALSE(named) << "a named temporary made after the close";
            ASSERT_TRUE(after->write(pattern(100, 2)));
            EXPECT_EQ(static_cast<bool>(after->commit()), linked);
        } else {
            EXPECT_EQ(after.error().os_errno, ECANCELED);
        }
        EXPECT_FALSE(holds_hidden_name(dir));
        const std::vector<std::string> expected =
            linked ? std::vector<std::string>{"antes.bin", "despues.bin"} : std::vector<std::string>{};
        EXPECT_EQ(dir.entries(), expected);
        if (linked) EXPECT_EQ(read_file(dir / "antes.bin"), pattern(20000, 1));
    }
}

// Writers on several threads commit through the claim (FAT's path) while remove_all runs: each file
// a commit reported written is there whole, and neither a temporary nor an empty claim is left.
TEST(TemporaryNames, RemoveAllBesideWritersNeverRemovesAFinishedFile) {
    for (const WriterPath& path : {WRITER_PATHS[2], WRITER_PATHS[6]}) {
        SCOPED_TRACE(path.name);
        TempDir dir;
        const OutputFolder folder = folder_for(path, dir.path());
        auto names = std::make_unique<TemporaryNames>();
        std::atomic<int> started{0};
        std::vector<std::vector<std::string>> written(4);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 400; ++i) {
                    const std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
                    auto out = SafeFileWriter::create_in(folder, name, {}, path.replace, names.get());
                    started.fetch_add(1);
                    if (!out) return;  // the registry is closed: the process would be ending
                    if (!out->write(pattern(3000, static_cast<std::uint8_t>(i)))) continue;
                    if (out->publish()) written[t].push_back(name);
                }
            });
        }
        while (started.load() < 40) std::this_thread::yield();
        names->remove_all();
        for (auto& thread : threads) thread.join();
        std::size_t finished = 0;
        for (const auto& names_written : written) {
            for (const auto& name : names_written) {
                ++finished;
                ASSERT_TRUE(fs::exists(dir / name)) << name << " was reported written";
                EXPECT_EQ(fs::file_size(dir / name), 3000u) << name;
            }
        }
        EXPECT_EQ(dir.entries().size(), finished) << "a temporary or an empty claim is left";
        EXPECT_GT(finished, 0u);
    }
}

}  // namespace
}  // namespace bvd
