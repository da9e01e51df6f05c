// Every protected-folder case of the independent writer's vectors: open errors, the tree text and
// each listed file's content or read error, through both the streaming and the whole-file read.
#include "bvd/vault.h"
#include "support/folder_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace bvd {
namespace {

// Opens each vault entry of the manifest and follows it as far as its expect object goes: an
// expected open error ends the test, otherwise the tree and then the listed files are compared.
// vault_cases builds the parameters before any test body runs. Each file is read twice from the
// same open Vault, and the two results are checked against each other as well as against the
// manifest.
const std::filesystem::path VECTORS = BVD_VECTORS_DIR;

// json is the whole manifest entry, so the passphrase is decoded in the test, where a bad one
// fails that case alone.
struct VaultCase {
    std::string dir;
    nlohmann::json json;
};

// Read in full by a failing assertion: shown by its folder.
void PrintTo(const VaultCase& c, std::ostream* os) { *os << c.dir; }

std::vector<VaultCase> vault_cases() {
    std::ifstream in(VECTORS / "manifest.json");
    const auto manifest = nlohmann::json::parse(in);
    std::vector<VaultCase> cases;
    for (const auto& entry : manifest)
        if (entry.value("kind", "") == "vault") cases.push_back({entry.at("dir").get<std::string>(), entry});
    return cases;
}

// Uses the whole relative path, so "vaults/a-b" becomes "vaults_a_b"; folders that differ only in
// punctuation would give duplicate names, which GoogleTest rejects.
std::string case_name(const testing::TestParamInfo<VaultCase>& info) {
    std::string name;
    for (char c : info.param.dir) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// The exact key wins when both are present. With neither, at() throws and the test fails, so an
// incomplete entry can't pass.
void expect_error_text(const std::string& actual, const nlohmann::json& expect, const std::string& exact_key,
                       const std::string& prefix_key) {
    if (expect.contains(exact_key)) {
        EXPECT_EQ(actual, expect.at(exact_key).get<std::string>());
    } else {
        const auto prefix = expect.at(prefix_key).get<std::string>();
        EXPECT_EQ(actual.substr(0, prefix.size()), prefix) << actual;
    }
}

class VaultVectors : public testing::TestWithParam<VaultCase> {};

TEST_P(VaultVectors, MatchesTheIndependentWriter) {
    const auto& json = GetParam().json;
    const auto& expect = json.at("expect");
    auto passphrase = base64_decode(json.at("passphrase_b64").get<std::string>());
    ASSERT_TRUE(passphrase.ok());

    auto vault = open_vault(VECTORS / GetParam().dir, *passphrase);
    // Either key alone marks a folder that must not open.
    if (expect.contains("open_error") || expect.contains("open_error_prefix")) {
        ASSERT_FALSE(vault.ok()) << "opened, but expected an error";
        expect_error_text(vault.error().display(), expect, "open_error", "open_error_prefix");
        return;
    }
    ASSERT_TRUE(vault.ok()) << vault.error().display();

    if (expect.contains("tree")) {
        EXPECT_EQ(tree_lines(*vault), expect.at("tree").get<std::vector<std::string>>());
    }
    // tree and files are both optional, and an entry without files ends here.
    if (!expect.contains("files")) return;
    for (const auto& [path, outcome] : expect.at("files").items()) {
        SCOPED_TRACE(path);
        auto ino = find_path(*vault, path);
        ASSERT_TRUE(ino.ok()) << ino.error().display();
        // The ino was just found in this Vault, so value() has a node to return. This is the size
        // the index records, which need not be the content's real length.
        const std::uint64_t recorded = find_node(*vault, *ino).value().size;

        MemoryWriter streamed;
        auto stream = stream_node(*vault, *ino, recorded, streamed);
        // With the limit at its maximum, only the recorded size, the content's length and
        // read_node's own 4,294,967,295-byte cap can shorten the result.
        auto whole = read_node(*vault, *ino, recorded, std::numeric_limits<std::uint64_t>::max());
        // Checked before the outcome is looked at, so a failed read must not leave an entry behind
        // either.
        EXPECT_TRUE(vault->open_files.empty());
        if (outcome.contains("sha256")) {
            ASSERT_TRUE(stream.ok()) << stream.error().display();
            ASSERT_TRUE(whole.ok()) << whole.error().display();
            EXPECT_EQ(fixtures::sha256_hex(streamed.bytes), outcome.at("sha256").get<std::string>());
            // The digest was checked on the streamed bytes, so equality extends it to the
            // whole-file read.
            EXPECT_EQ(*whole, streamed.bytes);
        } else {
            ASSERT_FALSE(stream.ok());
            ASSERT_FALSE(whole.ok());
            expect_error_text(stream.error().display(), outcome, "read_error", "read_error_prefix");
            // Only the streamed error is held against the manifest; this ties the other read to
            // the same full text, even where the manifest gives just a prefix.
            EXPECT_EQ(whole.error().display(), stream.error().display());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Manifest, VaultVectors, testing::ValuesIn(vault_cases()), case_name);

}  // namespace
}  // namespace bvd
