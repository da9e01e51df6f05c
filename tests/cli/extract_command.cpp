// `bvd extract` run as a program: every file of the protected-folder vectors to a path and to
// standard output, paths that name nothing or a folder, failures that keep an existing output,
// and usage errors.
#include "cli_expect.h"

namespace bvd {
namespace {

using namespace fixtures;
using test_process::run;
using cli_test::BVD;
using cli_test::VECTORS;

// The bad command lines below are checked against this exact text, so a change to the option list
// shown by `extract` must be made here too.
const std::string USAGE = "usage: bvd extract FOLDER PATH -o OUTPUT [--passphrase-file FILE] [--quiet]\n";
const std::string PASSPHRASE = "correct horse battery staple";

// One file of one vector folder and what extraction must give.
struct ExtractCase {
    // Relative to VECTORS; the tests join the two to get the folder argument.
    std::string dir;
    std::string path;
    Bytes passphrase;
    // The tests branch on "sha256": when that key is present extraction must succeed, and without
    // it the run must exit with 1.
    nlohmann::json expect;  // {"sha256"} or {"read_error"} / {"read_error_prefix"}
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ExtractCase. Without it a failing case would be printed as a dump of raw bytes.
void PrintTo(const ExtractCase& c, std::ostream* os) { *os << c.dir << " " << c.path; }

// Manifest entries without a "files" object are skipped, and the others give one case for each
// path. An entry that lists three files becomes three separate tests, so one bad file does not
// hide the result of the next.
std::vector<ExtractCase> file_cases() {
    std::vector<ExtractCase> cases;
    for (const auto& e : cli_test::manifest_entries("vault")) {
        if (!e.at("expect").contains("files")) continue;
        for (const auto& [path, outcome] : e.at("expect").at("files").items())
            cases.push_back({e.at("dir").get<std::string>(), path, cli_test::passphrase_of(e), outcome});
    }
    return cases;
}

// GoogleTest needs names that are unique within the suite. The index at the end tells apart two
// cases whose folder and path come out alike.
std::string case_name(const testing::TestParamInfo<ExtractCase>& info) {
    return cli_test::as_test_name(info.param.dir + "_" + info.param.path + "_" + std::to_string(info.index));
}

void expect_failure_line(const std::string& err, const nlohmann::json& expect) {
    cli_test::expect_failure_line(err, expect, "read_error");
}

// Holds no state: each test makes its own TempDir, so an output from one case cannot be taken for
// the result of another.
class ExtractVectors : public testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractVectors, ToAPath) {
    const auto& c = GetParam();
    TempDir dir;
    // Written as bytes, not as text, since the manifest decides what the passphrase holds. The
    // file sits beside the output, which is why "pass" shows up in each expected listing.
    write_file(dir / "pass", c.passphrase);
    const auto r = run({BVD, "extract", (VECTORS / c.dir).string(), c.path, "-o", (dir / "out").string(),
                        "--passphrase-file", (dir / "pass").string()});
    // Checked before the branch because it holds for both outcomes: with a path after -o, nothing
    // goes to standard output.
    EXPECT_TRUE(r.out.empty());
    if (c.expect.contains("sha256")) {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        EXPECT_EQ(sha256_hex(read_file(dir / "out")), c.expect.at("sha256").get<std::string>());
        // The whole listing is compared, so a temporary file left next to a good output fails the
        // test as well.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out", "pass"}));
    } else {
        EXPECT_EQ(r.exit_code, 1);
        expect_failure_line(r.err, c.expect);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"pass"});  // nothing partial left
    }
}

// On failure the test makes no claim about r.out: content may already have been written when the
// error is met, and standard output cannot be taken back. The exit status and the error line tell
// the caller.
TEST_P(ExtractVectors, ToStandardOutput) {
    const auto& c = GetParam();
    TempDir dir;
    write_file(dir / "pass", c.passphrase);
    const auto r = run({BVD, "extract", (VECTORS / c.dir).string(), c.path, "-o", "-", "--passphrase-file",
                        (dir / "pass").string()});
    if (c.expect.contains("sha256")) {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        EXPECT_EQ(sha256_hex(bytes_of(r.out)), c.expect.at("sha256").get<std::string>());
    } else {
        EXPECT_EQ(r.exit_code, 1);
        expect_failure_line(r.err, c.expect);
    }
    // Holds for success and failure alike: "-" must not create a file, under that name or another.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"pass"});
}

// file_cases() runs while GoogleTest registers the tests, before the first one starts, so the
// manifest must be readable by then.
INSTANTIATE_TEST_SUITE_P(Manifest, ExtractVectors, testing::ValuesIn(file_cases()), case_name);

TEST(ExtractCommand, PathsThatNameNoFile) {
    TempDir dir;
    write_file(dir / "pass", bytes_of(PASSPHRASE));
    struct Case {
        std::string folder;
        std::string path;
        std::string err;
    };
    // The second path is split into two literals because a hex escape takes every hex digit that
    // follows: "\xad" joined to "a" would be read as one longer escape. The messages are compared
    // whole, line break included.
    const std::vector<Case> cases = {
        {"vaults/top", "Zeta", "bvd: is a directory\n"},
        {"vaults/top", "alfa/sub vac\xc3\xad" "a", "bvd: is a directory\n"},
        {"vaults/top", "Zeta/missing.pdf", "bvd: no such file or directory\n"},
        {"vaults/top", "informe.pdf", "bvd: no such file or directory\n"},       // only under Zeta
        {"vaults/top", "a.txt/x", "bvd: no such file or directory\n"},           // through a file
        {"vaults/top", "/a.txt", "bvd: no such file or directory\n"},
        {"vaults/top", "", "bvd: no such file or directory\n"},
        {"vaults/orphan_hidden", "orphan.txt", "bvd: no such file or directory\n"},
        {"vaults/not_a_vault", "a.txt", "bvd: no such file or directory\n"},     // the open fails first
        {"vaults/wrong_magic", "a.txt", "bvd: bad container format: not a Brimvolder vault\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder + " " + c.path);
        const auto r = run({BVD, "extract", (VECTORS / c.folder).string(), c.path, "-o", (dir / "out").string(),
                            "--passphrase-file", (dir / "pass").string()});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(r.out.empty());
        // The shared TempDir must still hold just the passphrase file after each case, so an
        // output created by one case would also fail those after it.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"pass"});
    }
}

TEST(ExtractCommand, AFailedExtractionKeepsAnExistingOutput) {
    TempDir dir;
    write_file(dir / "pass", bytes_of(PASSPHRASE));
    write_file(dir / "out", bytes_of("earlier content"));
    for (const char* path : {"alterado.txt", "sin_final.txt", "falta.png"}) {
        SCOPED_TRACE(path);
        const auto r = run({BVD, "extract", (VECTORS / "vaults/damaged_blobs").string(), path, "-o",
                            (dir / "out").string(), "--passphrase-file", (dir / "pass").string()});
        EXPECT_EQ(r.exit_code, 1);
        // Opening the output for writing before the content is known to be good would already have
        // emptied it here.
        EXPECT_EQ(read_file(dir / "out"), bytes_of("earlier content"));
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out", "pass"}));
    }
    // The same folder, passphrase and output with an undamaged file: this shows that the failures
    // above come from the chosen files and that an existing output can be replaced.
    const auto ok = run({BVD, "extract", (VECTORS / "vaults/damaged_blobs").string(), "sano.txt", "-o",
                         (dir / "out").string(), "--passphrase-file", (dir / "pass").string()});
    EXPECT_EQ(ok.exit_code, 0) << ok.err;
    EXPECT_EQ(sha256_hex(read_file(dir / "out")), "b6223440beab51b007c749340b141a80f81f40d3c2f18462b362adf0dd508464");
}

TEST(ExtractCommand, BadCommandLinesExitTwoWithTheUsageLine) {
    TempDir dir;
    write_file(dir / "pass", bytes_of(PASSPHRASE));
    const std::string folder = (VECTORS / "vaults/top").string();
    const std::string out = (dir / "out").string();
    const std::string pf = (dir / "pass").string();
    // Folder, path and passphrase file are real ones, so the form of the command line is what each
    // case tests.
    const std::vector<std::vector<std::string>> lines = {
        {"extract"},
        {"extract", folder, "a.txt", "--passphrase-file", pf},                       // no -o
        {"extract", folder, "-o", out, "--passphrase-file", pf},                     // no path
        {"extract", folder, "a.txt", "B9", "-o", out, "--passphrase-file", pf},      // two paths
        {"extract", folder, "a.txt", "-o"},                                          // -o without its value
        {"extract", folder, "a.txt", "-o", out, "-o", out, "--passphrase-file", pf}, // -o twice
        {"extract", folder, "a.txt", "-o", out, "--passphrase-file"},                // option without its value
        {"extract", folder, "a.txt", "-o", out, "--force", "--passphrase-file", pf}, // unknown option
        {"extract", folder, "a.txt", "-o", out},                                     // no file and no terminal
    };
    cli_test::expect_usage_errors(lines, USAGE);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"pass"});
}

TEST(ExtractCommand, APathAfterTheOptionsEndMayStartWithADash) {
    TempDir dir;
    write_file(dir / "pass", bytes_of(PASSPHRASE));
    // Exit status 1 with the lookup error shows that "-nope" was taken as PATH and searched for in
    // the folder; read as an option, it would have ended in a usage error with status 2.
    const auto r = run({BVD, "extract", "--passphrase-file", (dir / "pass").string(), "-o", "-", "--",
                        (VECTORS / "vaults/top").string(), "-nope"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "bvd: no such file or directory\n");
}

}  // namespace
}  // namespace bvd
