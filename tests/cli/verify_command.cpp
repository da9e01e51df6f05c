// `bvd verify` run as a program: it agrees with every vector, container and protected folder, and
// writes nothing.
#include "cli_expect.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;
using test_process::run;
using cli_test::BVD;
using cli_test::VECTORS;

// One manifest entry of either kind. `path` comes from "file" for a container and from "dir" for a
// protected folder.
struct Vector {
    std::string path;
    Bytes passphrase;
    nlohmann::json expect;
    // Tells how to read `expect`: a container has "ok" or an error, a folder has an open error or
    // an outcome per file.
    bool container = false;
};
void PrintTo(const Vector& v, std::ostream* os) { *os << v.path; }

// Both kinds go into one suite because `verify` takes a container or a folder through the same
// argument, and the test runs them with the same command line.
std::vector<Vector> all_vectors() {
    std::vector<Vector> cases;
    for (const auto& e : cli_test::manifest_entries("container"))
        cases.push_back({e.at("file").get<std::string>(), cli_test::passphrase_of(e), e.at("expect"), true});
    for (const auto& e : cli_test::manifest_entries("vault"))
        cases.push_back({e.at("dir").get<std::string>(), cli_test::passphrase_of(e), e.at("expect"), false});
    return cases;
}

class VerifyVectors : public testing::TestWithParam<Vector> {};

TEST_P(VerifyVectors, AgreesWithTheVector) {
    const auto& c = GetParam();
    TempDir dir;
    write_file(dir / "pass", c.passphrase);
    const auto r = run({BVD, "verify", (VECTORS / c.path).string(), "--passphrase-file", (dir / "pass").string()});
    EXPECT_TRUE(r.out.empty()) << r.out;
    // The passphrase file is still alone in its folder, so the run left no plaintext beside it.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"pass"});
    if (c.container) {
        // An entry without "ok" counts as one that must fail, so it cannot pass unnoticed as a
        // good container.
        if (c.expect.value("ok", false)) {
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_TRUE(r.err.empty()) << r.err;
        } else {
            EXPECT_EQ(r.exit_code, 1);
            cli_test::expect_failure_line(r.err, c.expect, "error");
        }
        return;
    }
    if (c.expect.contains("open_error") || c.expect.contains("open_error_prefix")) {
        EXPECT_EQ(r.exit_code, 1);
        cli_test::expect_failure_line(r.err, c.expect, "open_error");
        return;
    }
    std::size_t damaged = 0;
    // Held in a local variable because `items()` only refers to the object it walks. Without
    // "files" the object is empty, no damage is counted, and the folder must verify with no
    // output.
    const nlohmann::json files = c.expect.value("files", nlohmann::json::object());
    for (const auto& [path, outcome] : files.items()) {
        const auto line = "bvd: " + path + ": ";
        // A recorded hash means the file can be read, so no report may name its path.
        if (outcome.contains("sha256")) {
            EXPECT_EQ(r.err.find(line), std::string::npos) << r.err;
        } else {
            ++damaged;
            // Takes the full error text, else its prefix, else nothing; in the last case a report
            // naming the path is enough.
            const auto wanted = line + outcome.value("read_error", outcome.value("read_error_prefix", std::string()));
            EXPECT_NE(r.err.find(wanted), std::string::npos) << r.err;
        }
    }
    if (damaged == 0) {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
    } else {
        EXPECT_EQ(r.exit_code, 1);
        // One line per damaged file (the store may hold some the manifest does not list), then the count.
        const auto lines = std::count(r.err.begin(), r.err.end(), '\n');
        EXPECT_GE(lines, static_cast<long>(damaged + 1)) << r.err;
        // The count is taken from the output itself: with four lines, three are reports and the
        // summary must contain "bvd: 3 of ".
        EXPECT_NE(r.err.find("bvd: " + std::to_string(lines - 1) + " of "), std::string::npos) << r.err;
    }
}

// GoogleTest needs distinct names within a suite, so containers and folders must not produce the
// same one from their paths.
INSTANTIATE_TEST_SUITE_P(Manifest, VerifyVectors, testing::ValuesIn(all_vectors()),
                         [](const auto& info) { return cli_test::as_test_name(info.param.path); });

TEST(VerifyCommand, BadCommandLinesExitTwoWithTheUsageLine) {
    TempDir dir;
    write_file(dir / "pass", bytes_of("x"));
    const std::string pf = (dir / "pass").string(), c = (VECTORS / "containers/ok_size_1.bvd").string();
    // `verify` writes no output file, so the `-o` that `decrypt` takes is a usage error here. The
    // last line names no passphrase file.
    cli_test::expect_usage_errors({{"verify"},
                                   {"verify", "--passphrase-file", pf},
                                   {"verify", c, c, "--passphrase-file", pf},
                                   {"verify", c, "-o", "x", "--passphrase-file", pf},
                                   {"verify", c}},
                                  "usage: bvd verify PATH [--passphrase-file FILE] [--quiet]\n");
}

}  // namespace
}  // namespace bvd
