// Showing a saved file in the file manager: the URI, the commands, and real child processes
// (stand-in programs on PATH that record their arguments).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/reveal.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;

// Encoding goes byte by byte, not character by character: "ñ" is the two bytes C3 B1 in UTF-8 and
// becomes "%C3%B1", while "/" stays as the separator.
TEST(FileUri, PercentEncodesEveryByteOutsideTheSafeSet) {
    struct Case {
        std::string path;
        std::string uri;
    };
    // A literal "%" must itself become "%25", or "100%/x" could not be decoded back to the same
    // path. The last case is not valid UTF-8 and holds a control byte: file names are bytes, so
    // both are encoded like the others.
    const Case cases[] = {
        {"/home/ana/informe.pdf", "file:///home/ana/informe.pdf"},
        {"/tmp/con espacios/a b.txt", "file:///tmp/con%20espacios/a%20b.txt"},
        {"/tmp/Año/ñandú.txt", "file:///tmp/A%C3%B1o/%C3%B1and%C3%BA.txt"},
        {"/tmp/100%/x", "file:///tmp/100%25/x"},
        {"/tmp/it's, \"q\"\\x", "file:///tmp/it%27s%2C%20%22q%22%5Cx"},
        {"/tmp/#?&=+;[]", "file:///tmp/%23%3F%26%3D%2B%3B%5B%5D"},
        {"/tmp/a-b_c.d~e", "file:///tmp/a-b_c.d~e"},
        {std::string("/tmp/\xFF\x01"), "file:///tmp/%FF%01"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::file_uri(c.path), c.uri) << c.path;
    // A relative path is made absolute first.
    EXPECT_EQ(platform::file_uri("x.txt"), platform::file_uri(fs::current_path() / "x.txt"));
}

// The Linux commands (D-Bus, xdg-open); on macOS "Mostrar" is tests/app/reveal_finder_test.cpp.
#if defined(__APPLE__)
#define SKIP_OFF_LINUX() GTEST_SKIP() << "the desktop's D-Bus file manager and xdg-open (Linux)"
#else
// GTEST_SKIP returns from the function it stands in, so the macro belongs directly in a test body
// or SetUp, before any work. Here it expands to an empty statement that takes the semicolon.
#define SKIP_OFF_LINUX() (void)0
#endif

TEST(RevealCommands, ShowItemsThenTheContainingFolder) {
    SKIP_OFF_LINUX();
    auto commands = platform::reveal_commands("/tmp/Año 1/it's.pdf");
    ASSERT_EQ(commands.size(), 3u);
    const std::string uri = "file:///tmp/A%C3%B1o%201/it%27s.pdf";
    // The URI sits inside a quoted list, ['...'], so a raw apostrophe in the name would end the
    // string early. Encoded as %27, it cannot.
    EXPECT_EQ(commands[0], (std::vector<std::string>{"gdbus", "call", "--session", "--dest",
                                                      "org.freedesktop.FileManager1", "--object-path",
                                                      "/org/freedesktop/FileManager1", "--method",
                                                      "org.freedesktop.FileManager1.ShowItems", "['" + uri + "']", ""}));
    // dbus-send splits an array argument at commas, so a comma in a name has to arrive as %2C to
    // stay within one element.
    EXPECT_EQ(commands[1], (std::vector<std::string>{"dbus-send", "--session", "--print-reply",
                                                      "--dest=org.freedesktop.FileManager1",
                                                      "/org/freedesktop/FileManager1",
                                                      "org.freedesktop.FileManager1.ShowItems", "array:string:" + uri,
                                                      "string:"}));
    // The fallback takes the parent folder as a plain path, not as a URI.
    EXPECT_EQ(commands[2], (std::vector<std::string>{"xdg-open", "/tmp/Año 1"}));
}

// A folder of stand-in programs put alone on PATH for the test.
struct FakeTools : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("bvd-reveal-" + std::to_string(::getpid()));
    // Read while the fixture is constructed, before SetUp replaces PATH. The null check matters
    // because a std::string cannot be built from a null pointer.
    std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";

    void SetUp() override {
        // When this skips, the test body does not run but TearDown still does; it then puts back
        // an unchanged PATH and removes a folder that was not made.
        SKIP_OFF_LINUX();
        fs::remove_all(dir);
        fs::create_directories(dir / "bin");
        setenv("PATH", (dir / "bin").c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", saved_path.c_str(), 1);
        fs::remove_all(dir);
    }
    // A program that writes its arguments (program name excluded), one per line, to <name>.log and exits with `status`.
    void tool(const std::string& name, int status) {
        fs::path script = dir / "bin" / name;
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir / name).native()
                              << ".log.tmp'\n/bin/mv '" << (dir / name).native() << ".log.tmp' '" << (dir / name).native()
                              << ".log'\nexit " << status << "\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    std::vector<std::string> arguments_of(const std::string& name, std::chrono::milliseconds wait) {
        auto deadline = std::chrono::steady_clock::now() + wait;
        fs::path log = dir / (name + ".log");
        // Existence is tested before the deadline, so a zero wait still reads a log already there.
        // On timeout the result is an empty list.
        while (!fs::exists(log) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Every child the reveal started has been collected: none is left a zombie.
    bool no_children_left(std::chrono::milliseconds wait) {
        auto deadline = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < deadline) {
            // WNOWAIT: look without collecting, so the reveal's own wait still sees its child.
            siginfo_t info{};
            // ECHILD means no child remains, running or finished; with children still running,
            // WNOHANG makes the call return 0 and the loop goes on.
            if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
};

TEST_F(FakeTools, ShowItemsGetsTheWholePathAsOneEncodedUri) {
    tool("gdbus", 0);
    tool("xdg-open", 0);
    const fs::path saved = "/tmp/carpeta con espacios/Año — informe.pdf";
    platform::reveal_in_finder(saved);
    auto args = arguments_of("gdbus", std::chrono::seconds(10));
    // An empty argument still prints a line, so the trailing one is counted: eleven command
    // entries less the program name.
    ASSERT_EQ(args.size(), 10u);  // the arguments after the program name
    EXPECT_EQ(args[8], "['file:///tmp/carpeta%20con%20espacios/A%C3%B1o%20%E2%80%94%20informe.pdf']");
    EXPECT_TRUE(no_children_left(std::chrono::seconds(10)));
    EXPECT_FALSE(fs::exists(dir / "xdg-open.log"));  // ShowItems worked: no fallback
}

TEST_F(FakeTools, FallsBackToOpeningTheFolderWhenShowItemsFails) {
    tool("gdbus", 1);
    tool("dbus-send", 1);
    tool("xdg-open", 0);
    platform::reveal_in_finder("/tmp/Año 1/informe final.pdf");
    auto args = arguments_of("xdg-open", std::chrono::seconds(10));
    EXPECT_EQ(args, (std::vector<std::string>{"/tmp/Año 1"}));
    // A zero wait is enough: xdg-open has already logged, so an earlier attempt must have left its
    // log by now.
    EXPECT_EQ(arguments_of("dbus-send", std::chrono::milliseconds(0)).size(), 7u);  // tried before it
    EXPECT_TRUE(no_children_left(std::chrono::seconds(10)));
}

TEST_F(FakeTools, EachClickStartsItsOwnRequest) {
    tool("gdbus", 0);
    platform::reveal_in_finder("/tmp/a.txt");
    ASSERT_EQ(arguments_of("gdbus", std::chrono::seconds(10)).size(), 10u);
    // Without this, the next wait would be met by the first request's log.
    fs::remove(dir / "gdbus.log");
    platform::reveal_in_finder("/tmp/a.txt");
    EXPECT_EQ(arguments_of("gdbus", std::chrono::seconds(10)).size(), 10u);
}

TEST_F(FakeTools, PassesSilentlyWhenNoToolExists) {
    platform::reveal_in_finder("/tmp/a.txt");
    EXPECT_TRUE(no_children_left(std::chrono::seconds(2)));
    EXPECT_TRUE(fs::is_empty(dir / "bin"));
}

}  // namespace
}  // namespace bvd
