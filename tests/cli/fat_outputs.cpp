// Export and decrypt onto FAT and exFAT, as on the USB sticks these users carry: no rename that
// refuses to replace, no hard links, no unnamed files. The kernel here has neither filesystem, so
// images are made with dosfstools and exfatprogs and mounted through FUSE (fusefat, exfat-fuse);
// where that cannot be done the tests are skipped with the reason. Also: a signal in the middle
// of a write leaves no hidden temporary file behind and ends with 128 + the signal's number.
#include <gtest/gtest.h>

// The images are mounted through FUSE with Linux's tools (fusefat, exfat-fuse, losetup).
#if !defined(__linux__)
TEST(FatOutputs, NeedsLinux) { GTEST_SKIP() << "mounts FAT and exFAT images through Linux's FUSE tools"; }
#else

#include "cli_expect.h"
#include "support/folder_fixture.h"
#include "support/fuse_image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace bvd {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;
using cli_test::BVD;
using test_process::run;
using test_mount::FuseImage;
using test_mount::holds_temporary;

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}


class FatOutputs : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        image.emplace(dir.path(), GetParam());
        if (!image->mounted()) GTEST_SKIP() << image->why();
        recipe.nodes = {test::file_node(2, ROOT_INO, "uno.txt", bytes_of("uno")),
                        test::folder_node(3, ROOT_INO, "carpeta"),
                        test::file_node(4, 3, "dos.bin", pattern(300000, 4)),
                        test::folder_node(5, ROOT_INO, "vacia")};
        test::write_folder(dir / "S", recipe);
        write_file(dir / "pass", bytes_of(recipe.passphrase));
    }

    std::vector<std::string> bvd(std::initializer_list<std::string> words) const {
        std::vector<std::string> argv = {BVD};
        argv.insert(argv.end(), words);
        argv.insert(argv.end(), {"--passphrase-file", (dir / "pass").string()});
        return argv;
    }

    TempDir dir;
    test::FolderRecipe recipe;
    std::optional<FuseImage> image;
};

TEST_P(FatOutputs, ExportWritesEverythingAndASecondExportReplacesNothing) {
    const fs::path out = image->path() / "out";
    const auto first = run(bvd({"export", (dir / "S").string(), "-o", out.string()}));
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(read_file(out / "uno.txt"), bytes_of("uno"));
    EXPECT_EQ(read_file(out / "carpeta" / "dos.bin"), pattern(300000, 4));
    EXPECT_TRUE(fs::is_directory(out / "vacia"));
    EXPECT_FALSE(holds_temporary(out));

    // Every file already there is left as it was, on a filesystem that cannot refuse a rename.
    write_file(out / "uno.txt", bytes_of("cambiado a mano"));
    const auto second = run(bvd({"export", (dir / "S").string(), "-o", out.string()}));
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_NE(second.err.find("bvd: uno.txt: skipped: a file is already there, left as it was\n"), std::string::npos)
        << second.err;
    EXPECT_NE(second.err.find("bvd: 0 written, 0 failed, 2 skipped\n"), std::string::npos) << second.err;
    EXPECT_EQ(read_file(out / "uno.txt"), bytes_of("cambiado a mano"));
    EXPECT_EQ(read_file(out / "carpeta" / "dos.bin"), pattern(300000, 4));
    EXPECT_FALSE(holds_temporary(out));
}

TEST_P(FatOutputs, DecryptWritesAndReplacesOnlyWhenComplete) {
    const Bytes plain = pattern(3 * CHUNK_PLAINTEXT_MAX + 11, 2);
    write_file(dir / "c.bvd", simple_container(recipe.passphrase, plain, "c.bin"));
    const fs::path out = image->path() / "c.bin";
    ASSERT_EQ(run(bvd({"decrypt", (dir / "c.bvd").string(), "-o", out.string()})).exit_code, 0);
    EXPECT_EQ(read_file(out), plain);
    write_file(dir / "wrong", bytes_of("not the passphrase"));
    const auto wrong = run({BVD, "decrypt", (dir / "c.bvd").string(), "-o", out.string(), "--passphrase-file",
                            (dir / "wrong").string()});
    EXPECT_EQ(wrong.exit_code, 1);
    EXPECT_EQ(read_file(out), plain);
    // A file already there is replaced, whole, once the new one has verified.
    write_file(out, bytes_of("antes"));
    ASSERT_EQ(run(bvd({"decrypt", (dir / "c.bvd").string(), "-o", out.string()})).exit_code, 0);
    EXPECT_EQ(read_file(out), plain);
    EXPECT_EQ(names_in(image->path()), std::vector<std::string>{"c.bin"});
}

// Where no file can be made without a name, the hidden one is what a signal would leave: the
// handler removes it, and the run ends with 128 + the signal's number.
TEST_P(FatOutputs, ASignalMidwayLeavesNoTemporaryFile) {
    const Bytes plain = pattern(40u << 20, 6);
    write_file(dir / "big.bvd", simple_container(recipe.passphrase, plain, "big.bin"));
    write_file(image->path() / "kept.bin", bytes_of("antes"));
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        for (const char* output : {"new.bin", "kept.bin"}) {
            SCOPED_TRACE(output);
            const fs::path out = image->path() / output;
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::execl(BVD_CLI_PATH, "bvd", "decrypt", (dir / "big.bvd").c_str(), "-o", out.c_str(),
                        "--passphrase-file", (dir / "pass").c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            bool finished_first = false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!holds_temporary(image->path()) && std::chrono::steady_clock::now() < deadline) {
                int status = 0;
                if (::waitpid(child, &status, WNOHANG) == child) {
                    finished_first = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            ASSERT_FALSE(finished_first) << "the decryption ended before it could be interrupted";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // some plaintext written
            ASSERT_EQ(::kill(child, signal_number), 0);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number);
            EXPECT_FALSE(holds_temporary(image->path()));
            EXPECT_EQ(names_in(image->path()), std::vector<std::string>{"kept.bin"});
            EXPECT_EQ(read_file(image->path() / "kept.bin"), bytes_of("antes"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fuse, FatOutputs, testing::Values(std::string("fat"), std::string("exfat")),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace bvd

#endif
