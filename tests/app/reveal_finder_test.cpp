// macOS's "Mostrar": `open -R PATH`, started and never waited for. Runs everywhere: a stand-in
// `open` on PATH records what it received.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/reveal.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string LONG_NAME = std::string(251, 'n') + ".pdf";  // 255 bytes

// Paths as a save dialog may hand them back: each must reach `open` unchanged, as one argument.
const std::string PATHS[] = {
    "/Users/ana/Desktop/informe.pdf",
    "/Users/ana/Año 1/it's \"final\" (2).pdf",
    "/Volumes/USB STICK/ñandú — copia.txt",
    "/tmp/$(touch x); `id` | * ? [a] ~ \\n.txt",
    "/tmp/dos\nlíneas.txt",
    std::string("/tmp/no-utf8-\xFF\xFE.bin"),
    "/tmp/-R",
    "/tmp/" + LONG_NAME,
    "/tmp/Ελληνικά/日本語/עברית/العربية.txt",
};

TEST(FinderReveal, OpenDashRAndThePathAsOneArgument) {
    for (const std::string& path : PATHS) {
        EXPECT_EQ(platform::finder_reveal_command(path), (std::vector<std::string>{"open", "-R", path})) << path;
    }
}

#if defined(__APPLE__)
TEST(FinderReveal, IsTheOnlyRevealCommandOnMacOS) {
    for (const std::string& path : PATHS) {
        EXPECT_EQ(platform::reveal_commands(path), (std::vector<std::vector<std::string>>{
                                                        platform::finder_reveal_command(path)}));
    }
}
#endif

// A folder holding a stand-in `open`, put alone on PATH for the test. The stand-in writes each
// argument as a NUL-terminated record, so arguments with line breaks stay whole.
struct StandInOpen : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("bvd-finder-" + std::to_string(::getpid()));
    std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";

    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir / "bin");
        setenv("PATH", (dir / "bin").c_str(), 1);
        const fs::path script = dir / "bin" / "open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << dir.native() << "/tmp.'$$\n"
                              << "/bin/mv '" << dir.native() << "/tmp.'$$ '" << dir.native() << "/call'$$\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    void TearDown() override {
        setenv("PATH", saved_path.c_str(), 1);
        fs::remove_all(dir);
    }
    // The argument lists of every call so far, once `count` calls have been recorded.
    std::vector<std::vector<std::string>> calls(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        std::vector<std::vector<std::string>> found;
        while (std::chrono::steady_clock::now() < deadline) {
            found.clear();
            for (const auto& entry : fs::directory_iterator(dir)) {
                if (entry.path().filename().native().rfind("call", 0) != 0) continue;
                std::ifstream in(entry.path(), std::ios::binary);
                std::vector<std::string> args;
                for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
                found.push_back(args);
            }
            if (found.size() >= count) break;
            std::this_thread::sleep_for(20ms);
        }
        return found;
    }
    // Every child started has been collected by the detached waiter: none is left a zombie.
    static bool no_children_left() {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            siginfo_t info{};
            if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
};

TEST_F(StandInOpen, EachPathArrivesWholeAndNoChildIsLeft) {
    for (const std::string& path : PATHS) {
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().native().rfind("call", 0) == 0) fs::remove(entry.path());
        ASSERT_TRUE(platform::start_unwaited(platform::finder_reveal_command(path))) << path;
        const auto got = calls(1);
        ASSERT_EQ(got.size(), 1u) << path;
        EXPECT_EQ(got[0], (std::vector<std::string>{"-R", path}));
    }
    EXPECT_TRUE(no_children_left());
}

TEST_F(StandInOpen, TwoClicksStartTwoRequests) {
    ASSERT_TRUE(platform::start_unwaited(platform::finder_reveal_command("/tmp/a b.txt")));
    ASSERT_TRUE(platform::start_unwaited(platform::finder_reveal_command("/tmp/a b.txt")));
    const auto got = calls(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], got[1]);
    EXPECT_TRUE(no_children_left());
}

TEST_F(StandInOpen, NoProgramStartsNothingAndSaysSo) {
    fs::remove(dir / "bin" / "open");
    EXPECT_FALSE(platform::start_unwaited(platform::finder_reveal_command("/tmp/a.txt")));
    EXPECT_FALSE(platform::start_unwaited({}));
    EXPECT_TRUE(no_children_left());
}

}  // namespace
}  // namespace bvd
