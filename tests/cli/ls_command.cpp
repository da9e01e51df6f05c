// `bvd ls` run as a program: every protected-folder vector's tree or open error, and usage errors.
#include "bvd/vault.h"
#include "support/fixture_writer.h"
#include "support/run_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace bvd {
namespace {

using namespace fixtures;
using test_process::run;

const std::filesystem::path VECTORS = BVD_VECTORS_DIR;
const std::string BVD = BVD_CLI_PATH;
const std::string USAGE = "usage: bvd ls FOLDER [--passphrase-file FILE]\n";

struct LsCase {
    std::string dir;
    Bytes passphrase;
    nlohmann::json expect;
};

std::vector<LsCase> vault_cases() {
    std::ifstream in(VECTORS / "manifest.json");
    std::vector<LsCase> cases;
    for (const auto& e : nlohmann::json::parse(in)) {
        if (e.value("kind", "") != "vault") continue;
        auto pass = base64_decode(e.at("passphrase_b64").get<std::string>());
        cases.push_back({e.at("dir").get<std::string>(), pass ? *pass : Bytes{}, e.at("expect")});
    }
    return cases;
}

std::string case_name(const testing::TestParamInfo<LsCase>& info) {
    std::string name = info.param.dir;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class LsVectors : public testing::TestWithParam<LsCase> {};

TEST_P(LsVectors, PrintsTheTreeOrTheOpenError) {
    const auto& c = GetParam();
    TempDir dir;
    write_file(dir / "pass", c.passphrase);
    const auto r = run({BVD, "ls", (VECTORS / c.dir).string(), "--passphrase-file", (dir / "pass").string()});

    if (c.expect.contains("open_error") || c.expect.contains("open_error_prefix")) {
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(r.out.empty());
        const std::string wanted = "bvd: " + c.expect.value("open_error", c.expect.value("open_error_prefix", ""));
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        if (c.expect.contains("open_error"))
            EXPECT_EQ(r.err, wanted + "\n");
        else
            EXPECT_EQ(r.err.substr(0, wanted.size()), wanted) << r.err;
        return;
    }
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    if (!c.expect.contains("tree")) return;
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
    for (const auto& line : lines) {
        std::vector<std::string> argv = {BVD};
        argv.insert(argv.end(), line.begin(), line.end());
        const auto r = run(argv);
        std::string shown;
        for (const auto& a : line) shown += a + " ";
        EXPECT_EQ(r.exit_code, 2) << shown;
        EXPECT_EQ(r.err, USAGE) << shown;
        EXPECT_TRUE(r.out.empty()) << shown;
    }
}

TEST(LsCommand, AMissingPassphraseFileIsAFailure) {
    TempDir dir;
    const auto r = run({BVD, "ls", (VECTORS / "vaults/top").string(), "--passphrase-file", (dir / "absent").string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "bvd: io error: No such file or directory\n");
    EXPECT_TRUE(r.out.empty());
}

TEST(LsCommand, ListedInTheGeneralUsage) {
    const auto r = run({BVD});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("bvd ls FOLDER [--passphrase-file FILE]"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("bvd extract FOLDER PATH -o OUTPUT [--passphrase-file FILE]"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace bvd
