// What every `bvd` command test reads and checks the same way: the vectors' manifest, the one
// failure line, and usage errors.
#pragma once

#include "bvd/vault.h"
#include "support/fixture_writer.h"
#include "support/run_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace bvd::cli_test {

inline const std::filesystem::path VECTORS = BVD_VECTORS_DIR;
inline const std::string BVD = BVD_CLI_PATH;

// The manifest's entries of one kind: "container" or "vault". Read once per program: every
// parameterized suite asks for them as each test's process starts.
inline std::vector<nlohmann::json> manifest_entries(const std::string& kind) {
    static const nlohmann::json manifest = [] {
        std::ifstream in(VECTORS / "manifest.json");
        return nlohmann::json::parse(in);
    }();
    std::vector<nlohmann::json> entries;
    for (const auto& e : manifest)
        if (e.value("kind", "") == kind) entries.push_back(e);
    return entries;
}

inline fixtures::Bytes passphrase_of(const nlohmann::json& entry) {
    auto pass = base64_decode(entry.at("passphrase_b64").get<std::string>());
    return pass ? *pass : fixtures::Bytes{};
}

inline std::string as_test_name(std::string text) {
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return text;
}

// One line "bvd: " + the text under `key` exactly, or else starting with the text under `key`
// + "_prefix".
inline void expect_failure_line(const std::string& err, const nlohmann::json& expect, const std::string& key) {
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), '\n');
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const std::string wanted = "bvd: " + expect.value(key, expect.value(key + "_prefix", std::string()));
    if (expect.contains(key))
        EXPECT_EQ(err, wanted + "\n");
    else
        EXPECT_EQ(err.substr(0, wanted.size()), wanted) << err;
}

// Each command line (without the program) exits 2 with exactly `usage` on standard error.
inline void expect_usage_errors(const std::vector<std::vector<std::string>>& lines, const std::string& usage) {
    for (const auto& line : lines) {
        std::vector<std::string> argv = {BVD};
        argv.insert(argv.end(), line.begin(), line.end());
        const auto r = test_process::run(argv);
        std::string shown;
        for (const auto& a : line) shown += a + " ";
        EXPECT_EQ(r.exit_code, 2) << shown;
        EXPECT_EQ(r.err, usage) << shown;
        EXPECT_TRUE(r.out.empty()) << shown;
    }
}

}  // namespace bvd::cli_test
