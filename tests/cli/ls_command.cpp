// `bvd ls` run as a program: every protected-folder vector's tree or open error, and usage errors.
#include "cli_expect.h"

namespace bvd {
namespace {

using namespace fixtures;
using test_process::run;
using cli_test::BVD;
using cli_test::VECTORS;

// The general usage test below looks for the same synopsis without `usage: ` in front, so a change
// to the options of `ls` touches both texts.
const std::string USAGE = "usage: bvd ls FOLDER [--passphrase-file FILE]\n";

// `expect` stays as JSON because the test chooses its checks by the keys present: an open error, a
// tree, or neither.
struct LsCase {
    std::string dir;
    Bytes passphrase;
    nlohmann::json expect;
};

// GoogleTest finds this by argument lookup and prints the folder's name for a failing case instead
// of a dump of the struct's bytes.
void PrintTo(const LsCase& c, std::ostream* os) { *os << c.dir; }

// `at` throws on a missing key, so a malformed manifest entry cannot silently drop out of the
// suite.
std::vector<LsCase> vault_cases() {
    std::vector<LsCase> cases;
    for (const auto& e : cli_test::manifest_entries("vault"))
        cases.push_back({e.at("dir").get<std::string>(), cli_test::passphrase_of(e), e.at("expect")});
    return cases;
}

std::string case_name(const testing::TestParamInfo<LsCase>& info) { return cli_test::as_test_name(info.param.dir); }

class LsVectors : public testing::TestWithParam<LsCase> {};

TEST_P(LsVectors, PrintsTheTreeOrTheOpenError) {
    const auto& c = GetParam();
    TempDir dir;
    write_file(dir / "pass", c.passphrase);
    const auto r = run({BVD, "ls", (VECTORS / c.dir).string(), "--passphrase-file", (dir / "pass").string()});

    // A folder that must not open ends the test here: exit code 1, the reason on stderr, and not
    // even a partial tree on stdout.
    if (c.expect.contains("open_error") || c.expect.contains("open_error_prefix")) {
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(r.out.empty());
        cli_test::expect_failure_line(r.err, c.expect, "open_error");
        return;
    }
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    // An entry may open without recording a tree; then the exit code and the silent stderr are all
    // there is to check.
    if (!c.expect.contains("tree")) return;
    // Each entry gets its own newline, so {"a/", "b"} expects "a/\nb\n" and an empty tree expects
    // no output at all. Order counts, since the whole text is compared.
    std::string expected;
    for (const auto& line : c.expect.at("tree")) expected += line.get<std::string>() + "\n";
    EXPECT_EQ(r.out, expected);
}

INSTANTIATE_TEST_SUITE_P(Manifest, LsVectors, testing::ValuesIn(vault_cases()), case_name);

TEST(LsCommand, BadCommandLinesExitTwoWithTheUsageLine) {
    TempDir dir;
    write_file(dir / "pass", bytes_of("correct horse battery staple"));
    const std::string folder = (VECTORS / "vaults/top").string();
    const std::string pf = (dir / "pass").string();
    const std::vector<std::vector<std::string>> lines = {
        {"ls"},
        {"ls", "--passphrase-file", pf},                       // no folder
        {"ls", folder, folder, "--passphrase-file", pf},       // two folders
        {"ls", folder, "--passphrase-file"},                   // option without its value
        {"ls", folder, "--passphrase-file", pf, "--passphrase-file", pf},
        {"ls", folder, "-l", "--passphrase-file", pf},         // unknown option
        {"ls", folder},                                        // no file and no terminal
    };
    cli_test::expect_usage_errors(lines, USAGE);
}

// The command line is well formed here, so the failure gives exit code 1, not the 2 kept for usage
// errors.
TEST(LsCommand, AMissingPassphraseFileIsAFailure) {
    TempDir dir;
    const auto r = run({BVD, "ls", (VECTORS / "vaults/top").string(), "--passphrase-file", (dir / "absent").string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "bvd: io error: No such file or directory\n");
    EXPECT_TRUE(r.out.empty());
}

TEST(LsCommand, ListedInTheGeneralUsage) {
    // No subcommand at all prints the general usage. The checks search for single lines in it, so
    // other commands can be added without touching this test.
    const auto r = run({BVD});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("bvd ls FOLDER [--passphrase-file FILE]"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("bvd extract FOLDER PATH -o OUTPUT [--passphrase-file FILE]"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace bvd
