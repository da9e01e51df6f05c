// The progress line: its text as a table, then the real program on a pseudo-terminal (the line
// shows, and is erased at the end) and on a pipe (nothing).
#include "cli_expect.h"
#include "progress.h"

#include <poll.h>
#if __has_include(<pty.h>)
#include <pty.h>
#else
#include <util.h>  // Apple's openpty and forkpty
#endif
#include <sys/wait.h>
#include <termios.h>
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
        // Bytes per second. At 0 the expected text has neither a speed nor a time left.
        double rate;
        // With `files_total` at 0 the expected text has no file count.
        std::uint64_t files_done, files_total;
        std::string text;
    };
    constexpr std::uint64_t MiB = 1024 * 1024;
    // The time left is the remaining bytes over the rate: 90 MiB at 10 MiB/s is 9 s, and 20479 MiB
    // at 1 MiB/s is 20479 s, or 5:41:19. When more is done than the total, the remainder counts as
    // zero, and 2^50 bytes at 1 B/s stops at the ceiling of 99:59:59.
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
    std::string shown;        // everything written to the terminal
    std::string other_shown;  // everything written to the other terminal, when there is one
};

// Runs the program with all three standard streams on a new pseudo-terminal (`columns` wide, or
// the system's default size with 0), which is its controlling terminal. With `other` set, standard
// output goes to a second pseudo-terminal instead, in raw mode (its bytes pass unchanged).
Terminal on_terminal(const std::vector<std::string>& argv, unsigned short columns = 0, bool other = false) {
    int other_master = -1, other_slave = -1;
    if (other) {
        if (::openpty(&other_master, &other_slave, nullptr, nullptr, nullptr) != 0) return {};
        termios raw{};
        ::tcgetattr(other_slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(other_slave, TCSANOW, &raw);
    }
    int master = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, columns > 0 ? &size : nullptr);
    if (pid == 0) {
        if (other_slave >= 0) ::dup2(other_slave, STDOUT_FILENO);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (other_slave >= 0) ::close(other_slave);
    Terminal t;
    if (pid < 0) return t;
    // Both terminals are drained together: a full one would stop the program.
    char buffer[4096];
    bool open = true, other_open = other_master >= 0;
    while (open) {
        pollfd p[2] = {{master, POLLIN, 0}, {other_master, POLLIN, 0}};
        if (::poll(p, other_open ? 2 : 1, 10'000) <= 0) break;
        if (other_open && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::read(other_master, buffer, sizeof buffer);
            if (n <= 0) other_open = false;
            else t.other_shown.append(buffer, static_cast<std::size_t>(n));
        }
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) open = false;  // EIO once the child and its terminal are gone
            else t.shown.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // What is still on its way to the other terminal once the program is gone.
    for (pollfd p{other_master, POLLIN, 0}; other_open && ::poll(&p, 1, 200) > 0;) {
        const ssize_t n = ::read(other_master, buffer, sizeof buffer);
        if (n <= 0) break;
        t.other_shown.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    if (other_master >= 0) ::close(other_master);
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
    // 196615 bytes are 192.0 KiB, hence a total starting with 19. The match also needs a line
    // drawn with at least 1 KiB done, because smaller amounts are shown in B.
    EXPECT_NE(decrypt.shown.find(" KiB of 19"), std::string::npos) << decrypt.shown;
    EXPECT_NE(decrypt.shown.find(" MiB/s, "), std::string::npos) << decrypt.shown;
    EXPECT_GE(decrypt.shown.size(), 4u);
    // The carriage return goes back to the first column and `ESC [K` erases to the end of the
    // line. As the last four bytes, they also show that nothing was printed afterwards.
    EXPECT_EQ(decrypt.shown.substr(decrypt.shown.size() - 4), "\r\x1b[K");  // the line is gone at the end

    const auto exported = on_terminal({BVD, "export", (VECTORS / "vaults/top").string(), "-o", (dir / "out").string(),
                                       "--passphrase-file", pass});
    EXPECT_EQ(exported.exit_code, 0) << exported.shown;
    // Only the total is matched, since how many files are done when a line gets drawn depends on
    // timing.
    EXPECT_NE(exported.shown.find(" of 6 files"), std::string::npos) << exported.shown;

    const auto verified = on_terminal({BVD, "verify", (VECTORS / "vaults/damaged_blobs").string(), "--passphrase-file", pass});
    EXPECT_EQ(verified.exit_code, 1);
    // A report replaces the line instead of landing after it.
    EXPECT_NE(verified.shown.find("\r\x1b[Kbvd: alterado.txt: "), std::string::npos) << verified.shown;

    // A new output name, because `plain` already exists from the first run. The terminal mixes
    // stdout and stderr, so the empty text below covers both.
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

// The output written straight to this terminal under another name is shown here as well: no line
// inside it either, and so no erase that would take its last line (these outputs end without a
// newline).
TEST(ProgressLine, NoneWhenTheOutputReachesThisTerminalByAnotherName) {
    TempDir dir;
    write_file(dir / "pass", bytes_of("correct horse battery staple"));
    const std::string pass = (dir / "pass").string();
    const std::string container = (VECTORS / "containers/ok_size_196615.bvd").string();
    const std::string store = (VECTORS / "vaults/top").string();
    ASSERT_EQ(run({BVD, "decrypt", container, "-o", (dir / "plain").string(), "--passphrase-file", pass}).exit_code, 0);
    ASSERT_EQ(run({BVD, "extract", store, "Zeta/informe.pdf", "-o", (dir / "pdf").string(), "--passphrase-file", pass})
                  .exit_code, 0);
    for (const std::string output : {"/dev/stdout", "/dev/tty", "/dev/fd/2"}) {
        for (const auto& [command, last] : std::vector<std::pair<std::vector<std::string>, std::uint8_t>>{
                 {{BVD, "decrypt", container, "-o", output, "--passphrase-file", pass}, read_file(dir / "plain").back()},
                 {{BVD, "extract", store, "Zeta/informe.pdf", "-o", output, "--passphrase-file", pass},
                  read_file(dir / "pdf").back()}}) {
            SCOPED_TRACE(command[1] + " -o " + output);
            ASSERT_NE(last, '\n');
            const auto shown = on_terminal(command);
            EXPECT_EQ(shown.exit_code, 0) << shown.shown.substr(0, 200);
            EXPECT_EQ(shown.shown.find("\x1b[K"), std::string::npos);
            EXPECT_EQ(shown.shown.find(" of "), std::string::npos);
            ASSERT_FALSE(shown.shown.empty());
            EXPECT_EQ(static_cast<std::uint8_t>(shown.shown.back()), last);  // the output's end is the last thing there
        }
    }
}

// Standard output on another terminal: the line is drawn, and erased, on standard error's terminal
// only; the output arrives whole, its last line (no newline after it) untouched.
TEST(ProgressLine, OnAnotherTerminalTheOutputKeepsItsLastLine) {
    TempDir dir;
    write_file(dir / "pass", bytes_of("correct horse battery staple"));
    const std::string pass = (dir / "pass").string();
    const std::string container = (VECTORS / "containers/ok_size_196615.bvd").string();
    const std::string store = (VECTORS / "vaults/top").string();
    ASSERT_EQ(run({BVD, "decrypt", container, "-o", (dir / "plain").string(), "--passphrase-file", pass}).exit_code, 0);
    ASSERT_EQ(run({BVD, "extract", store, "Zeta/informe.pdf", "-o", (dir / "pdf").string(), "--passphrase-file", pass})
                  .exit_code, 0);
    for (const auto& [command, plain] : std::vector<std::pair<std::vector<std::string>, fs::path>>{
             {{BVD, "decrypt", container, "-o", "-", "--passphrase-file", pass}, dir / "plain"},
             {{BVD, "extract", store, "Zeta/informe.pdf", "-o", "-", "--passphrase-file", pass}, dir / "pdf"}}) {
        SCOPED_TRACE(command[1]);
        const auto expected = read_file(plain);
        ASSERT_NE(expected.back(), '\n');
        const auto shown = on_terminal(command, 0, /*other=*/true);
        EXPECT_EQ(shown.exit_code, 0) << shown.shown;
        EXPECT_EQ(shown.other_shown, std::string(expected.begin(), expected.end()));
        EXPECT_EQ(shown.other_shown.find("\x1b[K"), std::string::npos);
        EXPECT_NE(shown.shown.find(" of "), std::string::npos) << shown.shown;
        ASSERT_GE(shown.shown.size(), 4u);
        EXPECT_EQ(shown.shown.substr(shown.shown.size() - 4), "\r\x1b[K");
    }
}

TEST(ProgressLine, NothingOnAPipe) {
    TempDir dir;
    write_file(dir / "pass", bytes_of("correct horse battery staple"));
    const std::string pass = (dir / "pass").string();
    // The first element spells out its type so that the braced list has one to deduce; the others
    // convert to it. Each command that writes has its own output name, as all share one folder.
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
