// `bvd decrypt` run as a program: every vector container, standard output, exact passphrase
// bytes, the terminal prompt, and the exit statuses 0, 1 and 2.
#include "cli_expect.h"

#include <poll.h>
#include <signal.h>
#if __has_include(<pty.h>)
#include <pty.h>
#else
#include <util.h>  // Apple's openpty and forkpty
#endif
#include <sys/wait.h>
#include <unistd.h>

namespace bvd {
namespace {

using namespace fixtures;
using test_process::run;
using cli_test::BVD;
using cli_test::VECTORS;

// Compared whole with standard error by expect_usage_errors, so a changed space or a lost final
// newline in the program's text fails the test.
const std::string USAGE = "usage: bvd decrypt CONTAINER -o OUTPUT [--passphrase-file FILE] [--quiet]\n";

// `expect` is the manifest's own object, read in one of two shapes: "ok" true with the plaintext's
// "sha256", or a failure with "error" (the whole text) or "error_prefix" (its start).
struct CliCase {
    std::string file;
    Bytes passphrase;
    nlohmann::json expect;
};

// Read in full by a failing assertion: shown by its file name.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.file; }

// at() throws on a missing key, so an incomplete manifest entry stops the run instead of quietly
// dropping a case. A passphrase that does not decode from base64 becomes empty bytes instead.
std::vector<CliCase> manifest_cases() {
    std::vector<CliCase> cases;
    for (const auto& e : cli_test::manifest_entries("container"))
        cases.push_back({e.at("file").get<std::string>(), cli_test::passphrase_of(e), e.at("expect")});
    return cases;
}

// Folder and extension are dropped: "containers/ok_size_1.bvd" gives "ok_size_1". Stems must stay
// distinct after the replacement by '_', since GoogleTest refuses two cases of one suite with the
// same name.
std::string case_name(const testing::TestParamInfo<CliCase>& info) {
    return cli_test::as_test_name(std::filesystem::path(info.param.file).stem().string());
}

void expect_failure_line(const std::string& err, const nlohmann::json& expect) {
    cli_test::expect_failure_line(err, expect, "error");
}

class CliVectors : public testing::TestWithParam<CliCase> {};

TEST_P(CliVectors, DecryptToFile) {
    const auto& c = GetParam();
    TempDir dir;
    // The passphrase goes through a file because a vector's may be any bytes, including NUL, which
    // a command-line argument cannot carry.
    write_file(dir / "pass", c.passphrase);
    const auto r = run({BVD, "decrypt", (VECTORS / c.file).string(), "-o", (dir / "out").string(),
                        "--passphrase-file", (dir / "pass").string()});
    EXPECT_TRUE(r.out.empty());
    // An entry without "ok" counts as an expected failure.
    if (c.expect.value("ok", false)) {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        EXPECT_EQ(sha256_hex(read_file(dir / "out")), c.expect.at("sha256").get<std::string>());
    } else {
        EXPECT_EQ(r.exit_code, 1);
        expect_failure_line(r.err, c.expect);
        // A failed decryption must leave no output under the requested name, not even an empty or
        // partial one.
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    }
}

TEST_P(CliVectors, DecryptToStandardOutput) {
    const auto& c = GetParam();
    TempDir dir;
    write_file(dir / "pass", c.passphrase);
    const auto r = run({BVD, "decrypt", (VECTORS / c.file).string(), "-o", "-", "--passphrase-file",
                        (dir / "pass").string()});
    if (c.expect.value("ok", false)) {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        EXPECT_EQ(sha256_hex(bytes_of(r.out)), c.expect.at("sha256").get<std::string>());
    } else {
        EXPECT_EQ(r.exit_code, 1);
        expect_failure_line(r.err, c.expect);
    }
    // Success or failure, nothing may appear beside the passphrase file.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"pass"});
}

INSTANTIATE_TEST_SUITE_P(Manifest, CliVectors, testing::ValuesIn(manifest_cases()), case_name);

// The two runs work as a pair: a program that stripped the final newline would fail the second,
// and one that added a newline would pass the first by mistake.
TEST(CliPassphrase, FileBytesAreTakenExactlyWithTheTrailingNewline) {
    TempDir dir;
    write_file(dir / "c.bvd", simple_container("secreto\n", bytes_of("contenido")));
    write_file(dir / "with_newline", bytes_of("secreto\n"));
    write_file(dir / "without", bytes_of("secreto"));

    auto r = run({BVD, "decrypt", (dir / "c.bvd").string(), "-o", "-", "--passphrase-file", (dir / "without").string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "bvd: authentication failed: wrong passphrase or corrupted data\n");

    r = run({BVD, "decrypt", (dir / "c.bvd").string(), "-o", "-", "--passphrase-file", (dir / "with_newline").string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "contenido");
}

TEST(CliPassphrase, MissingPassphraseFileIsAFailureNotAUsageError) {
    TempDir dir;
    // The command line itself is well formed and the container is good, so the status has to be 1
    // and the message has to come from opening the passphrase file. The test writes nothing into
    // `dir`, so an empty listing also shows that no output was created.
    const auto r = run({BVD, "decrypt", (VECTORS / "containers/ok_size_1.bvd").string(), "-o", (dir / "out").string(),
                        "--passphrase-file", (dir / "absent").string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "bvd: io error: No such file or directory\n");
    EXPECT_TRUE(dir.entries().empty());
}

TEST(CliUsage, BadCommandLinesExitTwoWithTheUsageLine) {
    TempDir dir;
    write_file(dir / "pass", bytes_of("x"));
    const std::string c = (VECTORS / "containers/ok_size_1.bvd").string();
    const std::string out = (dir / "out").string();
    const std::string pf = (dir / "pass").string();
    // Container and passphrase file both exist, so the refusal must come from the arguments alone.
    // The last line is well formed and fails because the child has no terminal to ask on.
    const std::vector<std::vector<std::string>> lines = {
        {"decrypt"},
        {"decrypt", c},                                                   // no -o
        {"decrypt", "-o", out, "--passphrase-file", pf},                  // no container
        {"decrypt", c, c, "-o", out, "--passphrase-file", pf},            // two containers
        {"decrypt", c, "-o"},                                             // -o without its value
        {"decrypt", c, "-o", out, "-o", out, "--passphrase-file", pf},    // -o twice
        {"decrypt", c, "-o", out, "--passphrase-file"},                   // option without its value
        {"decrypt", c, "-o", out, "--passphrase", "x"},                   // never from the command line
        {"decrypt", c, "-o", out},                                        // no file and no terminal
    };
    cli_test::expect_usage_errors(lines, USAGE);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"pass"});
}

TEST(CliUsage, UnknownOrMissingSubcommandListsTheCommands) {
    // The first command line has no subcommand at all, the second an unknown one. The text is
    // searched instead of compared, so the other commands it lists can change freely.
    for (const std::vector<std::string>& argv : {std::vector<std::string>{BVD}, {BVD, "descifrar"}}) {
        const auto r = run(argv);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find("bvd decrypt CONTAINER -o OUTPUT [--passphrase-file FILE]"), std::string::npos) << r.err;
    }
}

// Reads from the terminal's master side until `marker` shows up or the child goes quiet.
std::string read_until(int fd, std::string_view marker) {
    std::string seen;
    char buf[256];
    // The search covers all text so far, so a marker split between two reads is still found.
    while (seen.find(marker) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        // The ten seconds apply to each wait, not to the whole call. A timeout (0) and an error
        // (-1) both end the loop with what was read.
        if (::poll(&p, 1, 10000) <= 0) break;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // Once the child's side is closed, Linux reports an error on the master instead of end of
        // file, so both count as the end.
        if (n <= 0) break;
        seen.append(buf, static_cast<std::size_t>(n));
    }
    return seen;
}

TEST(CliPassphrase, PromptsOnTheTerminalWithEchoOff) {
    TempDir dir;
    write_file(dir / "c.bvd", simple_container("clave-secreta", bytes_of("hola")));
    const std::string container = (dir / "c.bvd").string();
    const std::string output = (dir / "out").string();

    int master = -1;
    // forkpty makes the new terminal the child's controlling terminal and its standard streams, so
    // the program can prompt. The paths are built as strings beforehand, leaving the child nothing
    // to do but exec; if that fails, status 127 fails the check below.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execl(BVD.c_str(), BVD.c_str(), "decrypt", container.c_str(), "-o", output.c_str(), nullptr);
        ::_exit(127);
    }
    // The reply has to wait for the prompt: text sent while the terminal still echoes would come
    // back and look like a leak.
    const std::string prompt = read_until(master, "Contraseña: ");
    EXPECT_NE(prompt.find("Contraseña: "), std::string::npos) << prompt;
    // 14 is the 13 characters of the passphrase plus the newline that ends the line.
    ASSERT_EQ(::write(master, "clave-secreta\n", 14), 14);
    // Reading on also drains the terminal, so the child cannot block on its output.
    const std::string after = read_until(master, "\x04never");  // everything until the child closes
    // A child still waiting for its passphrase is a failure, not a hang.
    int status = 0;
    pid_t done = 0;
    // At most 300 waits of 0.1 s, about 30 seconds; waitpid returns 0 while the child is still
    // running.
    for (int i = 0; i < 300 && done == 0; ++i) {
        done = ::waitpid(pid, &status, WNOHANG);
        if (done == 0) ::usleep(100000);
    }
    // After the kill, the second waitpid reaps the child and stores a status that is not a normal
    // exit, so WIFEXITED below is false and the test fails.
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << after;
    EXPECT_EQ(after.find("clave-secreta"), std::string::npos) << "the passphrase was echoed: " << after;
    EXPECT_EQ(read_file(dir / "out"), bytes_of("hola"));
}

}  // namespace
}  // namespace bvd
