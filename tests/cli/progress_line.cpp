// The progress line: its text as a table, then the real program on a pseudo-terminal (the line
// shows, and is erased at the end) and on a pipe (nothing).
#include "cli_expect.h"
#include "progress.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bvd {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;
using test_process::run;
using cli_test::BVD;
using cli_test::VECTORS;

TEST(ProgressText, SizesRatesAndTimeLeft) {
    struct Case {
        std::uint64_t done, total;
        double rate;
        std::uint64_t files_done, files_total;
        std::string text;
    };
    constexpr std::uint64_t MiB = 1024 * 1024;
    const std::vector<Case> cases = {
        {0, 0, 0, 0, 0, "0 B of 0 B"},
        {512, 1023, 0, 0, 0, "512 B of 1023 B"},
        {1024, 1048575, 0, 0, 0, "1.0 KiB of 1.0 MiB"},  // never "1024.0 KiB"
        {10 * MiB, 100 * MiB, 10.0 * MiB, 0, 0, "10.0 MiB of 100.0 MiB, 10.0 MiB/s, 0:00:09 left"},
        {MiB, 20480ull * MiB, 1.0 * MiB, 3, 100, "1.0 MiB of 20.0 GiB, 1.0 MiB/s, 5:41:19 left, 3 of 100 files"},
        {5, 1, 1.0 * MiB, 1, 1, "5 B of 1 B, 1.0 MiB/s, 0:00:00 left, 1 of 1 files"},  // a recorded size too small
        {0, 1ull << 50, 1.0, 0, 0, "0 B of 1024.0 TiB, 0.0 MiB/s, 99:59:59 left"},
    };
    for (const auto& c : cases) EXPECT_EQ(cli::progress_text(c.done, c.total, c.rate, c.files_done, c.files_total), c.text);
}

struct Terminal {
    int exit_code = -1;
    std::string shown;  // everything written to the terminal
};

// Runs the program with all three standard streams on a new pseudo-terminal (`columns` wide, or
// the system's default size with 0).
Terminal on_terminal(const std::vector<std::string>& argv, unsigned short columns = 0) {
    int master = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, columns > 0 ? &size : nullptr);
    if (pid == 0) {
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    Terminal t;
    if (pid < 0) return t;
    char buffer[4096];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 10'000) <= 0) break;
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the child and its terminal are gone
        t.shown.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    t.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return t;
}

TEST(ProgressLine, ShownOnATerminalAndErasedAtTheEnd) {
    TempDir dir;
    write_file(dir / "pass", bytes_of("correct horse battery staple"));
    const std::string pass = (dir / "pass").string();
    const auto decrypt = on_terminal({BVD, "decrypt", (VECTORS / "containers/ok_size_196615.bvd").string(), "-o",
                                      (dir / "plain").string(), "--passphrase-file", pass});
    EXPECT_EQ(decrypt.exit_code, 0) << decrypt.shown;
    EXPECT_NE(decrypt.shown.find("\r"), std::string::npos) << decrypt.shown;
    EXPECT_NE(decrypt.shown.find(" KiB of 19"), std::string::npos) << decrypt.shown;
    EXPECT_NE(decrypt.shown.find(" MiB/s, "), std::string::npos) << decrypt.shown;
    EXPECT_GE(decrypt.shown.size(), 4u);
    EXPECT_EQ(decrypt.shown.substr(decrypt.shown.size() - 4), "\r\x1b[K");  // the line is gone at the end

    const auto exported = on_terminal({BVD, "export", (VECTORS / "vaults/top").string(), "-o", (dir / "out").string(),
                                       "--passphrase-file", pass});
    EXPECT_EQ(exported.exit_code, 0) << exported.shown;
    EXPECT_NE(exported.shown.find(" of 6 files"), std::string::npos) << exported.shown;

    const auto verified = on_terminal({BVD, "verify", (VECTORS / "vaults/damaged_blobs").string(), "--passphrase-file", pass});
    EXPECT_EQ(verified.exit_code, 1);
    // A report replaces the line instead of landing after it.
    EXPECT_NE(verified.shown.find("\r\x1b[Kbvd: alterado.txt: "), std::string::npos) << verified.shown;

    const auto quiet = on_terminal({BVD, "decrypt", (VECTORS / "containers/ok_size_196615.bvd").string(), "-o",
                                    (dir / "plain2").string(), "--passphrase-file", pass, "--quiet"});
    EXPECT_EQ(quiet.exit_code, 0);
    EXPECT_TRUE(quiet.shown.empty()) << quiet.shown;
}

TEST(ProgressText, CutToTheTerminalsWidthLeavingTheLastColumn) {
    struct Case {
        std::string line;
        std::size_t columns;
        std::string fitted;
    };
    const std::vector<Case> cases = {
        {"12.0 KiB of 192.0 KiB", 0, "12.0 KiB of 192.0 KiB"},  // width unknown: whole
        {"abcdef", 7, "abcdef"},
        {"abcdef", 6, "abcde"},
        {"abcdef", 2, "a"},
        {"abcdef", 1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cli::fit_to_width(c.line, c.columns), c.fitted) << c.line << " " << c.columns;
}

// The output shown on the very terminal the line would be drawn on: no line inside it. On a narrow
// terminal, no drawn line reaches the last column (a wrapped line could not be erased).
TEST(ProgressLine, NoneInsideTheOutputAndNoneWiderThanTheTerminal) {
    TempDir dir;
    write_file(dir / "pass", bytes_of("correct horse battery staple"));
    const std::string pass = (dir / "pass").string();
    for (const std::vector<std::string>& line :
         {std::vector<std::string>{BVD, "decrypt", (VECTORS / "containers/ok_size_196615.bvd").string(), "-o", "-",
                                   "--passphrase-file", pass},
          {BVD, "extract", (VECTORS / "vaults/top").string(), "Zeta/informe.pdf", "-o", "-", "--passphrase-file", pass}}) {
        SCOPED_TRACE(line[1]);
        const auto shown = on_terminal(line);
        EXPECT_EQ(shown.exit_code, 0);
        EXPECT_EQ(shown.shown.find("\x1b[K"), std::string::npos);
        EXPECT_EQ(shown.shown.find(" of "), std::string::npos);
    }
    const auto narrow = on_terminal({BVD, "decrypt", (VECTORS / "containers/ok_size_196615.bvd").string(), "-o",
                                     (dir / "plain").string(), "--passphrase-file", pass}, 20);
    EXPECT_EQ(narrow.exit_code, 0) << narrow.shown;
    std::size_t drawn = 0;
    for (std::size_t at = narrow.shown.find('\r'); at != std::string::npos; at = narrow.shown.find('\r', at + 1)) {
        const std::size_t end = narrow.shown.find("\x1b[K", at);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - at - 1, 19u) << narrow.shown.substr(at + 1, end - at - 1);
        if (end > at + 1) ++drawn;
    }
    EXPECT_GT(drawn, 0u) << narrow.shown;
}

TEST(ProgressLine, NothingOnAPipe) {
    TempDir dir;
    write_file(dir / "pass", bytes_of("correct horse battery staple"));
    const std::string pass = (dir / "pass").string();
    for (const std::vector<std::string>& line :
         {std::vector<std::string>{BVD, "decrypt", (VECTORS / "containers/ok_size_196615.bvd").string(), "-o", (dir / "p").string(),
                                   "--passphrase-file", pass},
          {BVD, "extract", (VECTORS / "vaults/top").string(), "Zeta/informe.pdf", "-o", (dir / "e").string(), "--passphrase-file", pass},
          {BVD, "export", (VECTORS / "vaults/top").string(), "-o", (dir / "x").string(), "--passphrase-file", pass},
          {BVD, "verify", (VECTORS / "vaults/top").string(), "--passphrase-file", pass}}) {
        SCOPED_TRACE(line[1]);
        const auto r = run(line);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_TRUE(r.err.empty()) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

}  // namespace
}  // namespace bvd
