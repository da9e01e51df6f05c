// Outputs that an attacker redirects while `bvd` writes: the output's folder swapped again and again
// for a link into the store's blobs/ or into the container's own folder, a bind mount of the store,
// and standard output appended to a store file or to the container. Whatever the timing, no file
// of the store and no container ever changes.
#include <gtest/gtest.h>

// The swaps are renameat2(RENAME_EXCHANGE) and the second path is a bind mount: both Linux's.
#if !defined(__linux__)
TEST(WriterRace, NeedsLinux) { GTEST_SKIP() << "swaps folders with renameat2(RENAME_EXCHANGE) and bind-mounts the store (Linux)"; }
#else

#include "cli_expect.h"
#include "support/folder_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace bvd {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;
using cli_test::BVD;
using test_process::run;

constexpr int ROUNDS = 10;  // per command and target; each round is one run of `bvd`
constexpr auto TIME_PER_CASE = std::chrono::seconds(6);  // at least one round each (sanitizer builds are slow)

std::map<std::string, Bytes> snapshot(const fs::path& root) {
    std::map<std::string, Bytes> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        files[rel] = e.is_regular_file() ? read_file(e.path()) : Bytes{};
    }
    return files;
}

// "o" inside `dir` is, by turns, a real folder and a link to `target`, swapped atomically as fast
// as the system allows until the swapper is dropped.
class Swapper {
public:
    Swapper(const fs::path& dir, const fs::path& target) : dir_(dir) {
        fs::create_directory(dir / "o");
        fs::create_directory_symlink(target, dir / "spare");
        thread_ = std::thread([this] {
            const std::string o = (dir_ / "o").string(), spare = (dir_ / "spare").string();
            while (!stop_.load()) {
                if (::renameat2(AT_FDCWD, o.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE) == 0)
                    ++swaps_;
                else
                    last_errno_ = errno;
            }
        });
        // On a loaded machine the thread may not run before a short `bvd` has ended: the round only
        // starts once the swapping has.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (swaps_.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Swapper() {
        stop_.store(true);
        thread_.join();
    }
    Swapper(const Swapper&) = delete;
    Swapper& operator=(const Swapper&) = delete;
    std::uint64_t swaps() const { return swaps_.load(); }
    int last_errno() const { return last_errno_.load(); }

private:
    fs::path dir_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> swaps_{0};
    std::atomic<int> last_errno_{0};
    std::thread thread_;
};

class WriterRace : public testing::Test {
public:
    void SetUp() override {
        // The store's tree names files after the store's own (a blob, the index, the header) and
        // after the container, so that an export redirected there would land on them.
        const Bytes big = pattern(1 << 20, 7);
        recipe.nodes = {test::file_node(3, ROOT_INO, "big.bin", big),
                        test::file_node(4, ROOT_INO, "b3", bytes_of("named like a blob")),
                        test::file_node(5, ROOT_INO, "index", bytes_of("named like the index")),
                        test::file_node(6, ROOT_INO, "c.bvd", bytes_of("named like the container")),
                        test::folder_node(7, ROOT_INO, "blobs"),
                        test::file_node(8, 7, "b3", pattern(200000, 3))};
        test::write_folder(store(), recipe);
        write_file(pass(), bytes_of(recipe.passphrase));
        fs::create_directory(dir / "cf");
        container = simple_container(recipe.passphrase, pattern(3 << 20, 9), "c.bin");
        write_file(container_path(), container);
        store_before = snapshot(store());
        container_folder_before = snapshot(dir / "cf");
    }

    fs::path store() const { return dir / "S"; }
    fs::path pass() const { return dir / "pass"; }
    fs::path container_path() const { return dir / "cf" / "c.bvd"; }

protected:

    // Neither the store nor the container's folder ever changes; new files may appear in the
    // container's folder only when the output really went there (never over the container).
    void expect_untouched(const std::string& what) {
        EXPECT_EQ(snapshot(store()), store_before) << what;
        EXPECT_EQ(read_file(container_path()), container) << what;
        for (const auto& [name, bytes] : container_folder_before) {
            const auto now = snapshot(dir / "cf");
            ASSERT_TRUE(now.count(name)) << what << ": " << name;
            EXPECT_EQ(now.at(name), bytes) << what << ": " << name;
        }
    }

    TempDir dir;
    test::FolderRecipe recipe;
    Bytes container;
    std::map<std::string, Bytes> store_before, container_folder_before;
};

TEST_F(WriterRace, SwappingTheOutputFolderNeverRedirectsAWrite) {
    struct Case {
        const char* what;
        fs::path target;
        std::vector<std::string> (*command)(const WriterRace&, const fs::path& o);
    };
    const std::vector<Case> cases = {
        {"extract into blobs/", store() / "blobs",
         [](const WriterRace& t, const fs::path& o) {
             return std::vector<std::string>{BVD, "extract", t.store().string(), "big.bin", "-o", (o / "b3").string(),
                                             "--passphrase-file", t.pass().string()};
         }},
        {"extract into the store", store(),
         [](const WriterRace& t, const fs::path& o) {
             return std::vector<std::string>{BVD, "extract", t.store().string(), "big.bin", "-o", (o / "index").string(),
                                             "--passphrase-file", t.pass().string()};
         }},
        {"decrypt into the container's folder", dir / "cf",
         [](const WriterRace& t, const fs::path& o) {
             return std::vector<std::string>{BVD, "decrypt", t.container_path().string(), "-o", (o / "c.bvd").string(),
                                             "--passphrase-file", t.pass().string()};
         }},
        {"export into blobs/", store() / "blobs",
         [](const WriterRace& t, const fs::path& o) {
             return std::vector<std::string>{BVD, "export", t.store().string(), "-o", o.string(), "--passphrase-file",
                                             t.pass().string()};
         }},
        {"export into the container's folder", dir / "cf",
         [](const WriterRace& t, const fs::path& o) {
             return std::vector<std::string>{BVD, "export", t.store().string(), "-o", o.string(), "--passphrase-file",
                                             t.pass().string()};
         }},
    };
    for (const auto& c : cases) {
        int written = 0;
        std::uint64_t swaps = 0;
        int swap_errno = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < ROUNDS && (round == 0 || std::chrono::steady_clock::now() - start < TIME_PER_CASE);
             ++round) {
            const fs::path arena = dir / ("race-" + std::to_string(round));
            fs::create_directory(arena);
            {
                Swapper swapper(arena, c.target);
                const auto r = run(c.command(*this, arena / "o"));
                if (r.exit_code == 0) ++written;
                swaps += swapper.swaps();
                swap_errno = swapper.last_errno();
            }
            expect_untouched(std::string(c.what) + ", round " + std::to_string(round));
            fs::remove_all(arena);
            // What an export let into the container's folder (allowed: it was the folder chosen at
            // that moment) goes, so that the next round starts from the same place.
            for (const auto& e : fs::directory_iterator(dir / "cf"))
                if (e.path().filename() != "c.bvd") fs::remove_all(e.path());
        }
        EXPECT_GT(swaps, 0u) << c.what << ": " << std::strerror(swap_errno);
        RecordProperty(std::string(c.what) + " written", written);
    }
}

TEST_F(WriterRace, StandardOutputAppendedToAStoreFileOrTheContainerIsRefused) {
    fs::create_hard_link(store() / "blobs" / "b3", dir / "hard-blob");
    fs::create_hard_link(container_path(), dir / "hard-container");
    const std::string extract = "'" + BVD + "' extract '" + store().string() + "' big.bin -o - --passphrase-file '" +
                                pass().string() + "' >> ";
    for (const fs::path& target : {store() / "index", store() / "BRIMVOLDER", store() / "blobs" / "b3",
                                   store() / "blobs" / "b4", dir / "hard-blob"}) {
        SCOPED_TRACE(target);
        const auto r = run({"/bin/sh", "-c", extract + "'" + target.string() + "'"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, std::string("bvd: ") + OUTPUT_IN_STORE_TEXT + "\n");
        expect_untouched(target.string());
    }
    const std::string decrypt = "'" + BVD + "' decrypt '" + container_path().string() +
                                "' -o - --passphrase-file '" + pass().string() + "' >> ";
    for (const fs::path& target : {container_path(), dir / "hard-container"}) {
        SCOPED_TRACE(target);
        const auto r = run({"/bin/sh", "-c", decrypt + "'" + target.string() + "'"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, std::string("bvd: io error: ") + OUTPUT_IS_INPUT_TEXT + "\n");
        expect_untouched(target.string());
    }
    // Appended to anything else, both still write.
    ASSERT_EQ(run({"/bin/sh", "-c", extract + "'" + (dir / "plain").string() + "'"}).exit_code, 0);
    EXPECT_EQ(read_file(dir / "plain"), pattern(1 << 20, 7));
    ASSERT_EQ(run({"/bin/sh", "-c", decrypt + "'" + (dir / "plain2").string() + "'"}).exit_code, 0);
    EXPECT_EQ(read_file(dir / "plain2"), pattern(3 << 20, 9));
}

// A bind mount shows the store under another path with the same identities: comparing paths
// would let an export write into it.
TEST_F(WriterRace, ABindMountOfTheStoreIsTheStore) {
    const fs::path bind = dir / "bind", cbind = dir / "cbind";
    fs::create_directory(bind);
    fs::create_directory(cbind);
    if (::mount(store().c_str(), bind.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "mount --bind is not allowed here: " << std::strerror(errno);
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount_store{bind};
    ASSERT_EQ(::mount((dir / "cf").c_str(), cbind.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    Unmount unmount_container{cbind};

    for (const fs::path& out : {bind, bind / "blobs", bind / "new" / "deeper"}) {
        SCOPED_TRACE(out);
        const auto r = run({BVD, "export", store().string(), "-o", out.string(), "--passphrase-file", pass().string()});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "bvd: the output folder is inside the protected folder itself\n");
        expect_untouched(out.string());
    }
    for (const fs::path& out : {bind / "index", bind / "BRIMVOLDER", bind / "blobs" / "b3", bind / "blobs" / "new"}) {
        SCOPED_TRACE(out);
        const auto r = run({BVD, "extract", store().string(), "big.bin", "-o", out.string(), "--passphrase-file",
                            pass().string()});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, std::string("bvd: ") + OUTPUT_IN_STORE_TEXT + "\n");
        expect_untouched(out.string());
    }
    const auto r = run({BVD, "decrypt", container_path().string(), "-o", (cbind / "c.bvd").string(),
                        "--passphrase-file", pass().string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, std::string("bvd: io error: ") + OUTPUT_IS_INPUT_TEXT + "\n");
    expect_untouched("decrypt through the bind mount");
}

}  // namespace
}  // namespace bvd

#endif
