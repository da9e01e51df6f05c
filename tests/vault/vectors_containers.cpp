// Every container case of the independent writer's vectors, through both whole-file operations.
// A failing case must leave no output behind, and must not touch a file already at the output.
#include "bvd/vault.h"
#include "support/fixture_writer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace bvd {
namespace {

using namespace fixtures;
// Turns the manifest's container entries into parameterized tests, decrypts each file to memory
// and to a path, and compares the outcome with the entry's expect object. container_cases supplies
// the parameters while the tests are being registered, before any test body runs. The failing
// entries are run once more against an output that already exists. A last test compares the
// manifest with the folder on disk, so that a container can't be left out unnoticed.
const std::filesystem::path VECTORS = BVD_VECTORS_DIR;

// The file is relative to VECTORS and the passphrase is already decoded. expect holds
// original_name, size and sha256 when its ok is true, otherwise error or error_prefix.
struct ContainerCase {
    std::string file;
    Bytes passphrase;
    nlohmann::json expect;
};

// Read in full by a failing assertion: shown by its file name.
void PrintTo(const ContainerCase& c, std::ostream* os) { *os << c.file; }

std::vector<ContainerCase> container_cases(bool failing_only = false) {
    std::ifstream in(VECTORS / "manifest.json");
    // A manifest that can't be opened reads as an empty stream, which is not JSON, so parse throws
    // instead of yielding no cases.
    const auto manifest = nlohmann::json::parse(in);
    std::vector<ContainerCase> cases;
    for (const auto& entry : manifest) {
        if (entry.value("kind", "") != "container") continue;
        // An entry without ok counts as failing, the same reading the test bodies use to choose
        // their branch.
        if (failing_only && entry.at("expect").value("ok", false)) continue;
        auto pass = base64_decode(entry.at("passphrase_b64").get<std::string>());
        // A passphrase that doesn't decode becomes an empty one, so the case still runs and isn't
        // dropped.
        cases.push_back({entry.at("file").get<std::string>(), pass ? *pass : Bytes{}, entry.at("expect")});
    }
    return cases;
}

// GoogleTest accepts only letters, digits and underscores here and rejects duplicates.
// "containers/a-b.bvd" becomes "a_b", so two files that differ only in punctuation would collide.
std::string case_name(const testing::TestParamInfo<ContainerCase>& info) {
    std::string name = std::filesystem::path(info.param.file).stem().string();
    // The cast below matters because isalnum is undefined for negative values, which bytes of
    // non-ASCII names can be.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

void expect_error(const VaultError& error, const nlohmann::json& expect) {
    const std::string text = error.display();
    if (expect.contains("error")) {
        EXPECT_EQ(text, expect.at("error").get<std::string>());
    } else {
        const auto prefix = expect.at("error_prefix").get<std::string>();
        // substr stops at the end of a shorter text, so a message shorter than the prefix compares
        // unequal instead of throwing.
        EXPECT_EQ(text.substr(0, prefix.size()), prefix) << text;
    }
}

class ContainerVectors : public testing::TestWithParam<ContainerCase> {};
// A separate suite because every TEST_P of a suite runs with all of its parameters, and
// KeepAnExistingOutput makes sense only for failing cases.
class FailingContainerVectors : public testing::TestWithParam<ContainerCase> {};

TEST_P(ContainerVectors, DecryptsToMemory) {
    const auto& c = GetParam();
    auto result = decrypt_file_to_memory(VECTORS / c.file, c.passphrase);
    if (c.expect.value("ok", false)) {
        ASSERT_TRUE(result.ok()) << result.error().display();
        EXPECT_EQ(result->original_name, c.expect.at("original_name").get<std::string>());
        EXPECT_EQ(result->plaintext.size(), c.expect.at("size").get<std::size_t>());
        // The manifest carries a digest instead of the plaintext, so content is compared by hash.
        EXPECT_EQ(sha256_hex(result->plaintext), c.expect.at("sha256").get<std::string>());
    } else {
        ASSERT_FALSE(result.ok());
        expect_error(result.error(), c.expect);
    }
}

TEST_P(ContainerVectors, DecryptsToPathLeavingNothingOnFailure) {
    const auto& c = GetParam();
    TempDir dir;
    const auto output = dir / "out.bin";
    auto result = decrypt_file_to_path(VECTORS / c.file, output, c.passphrase);
    if (c.expect.value("ok", false)) {
        ASSERT_TRUE(result.ok()) << result.error().display();
        EXPECT_EQ(*result, c.expect.at("original_name").get<std::string>());
        EXPECT_EQ(sha256_hex(read_file(output)), c.expect.at("sha256").get<std::string>());
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.bin"});  // no temporary file left over
    } else {
        ASSERT_FALSE(result.ok());
        expect_error(result.error(), c.expect);
        // Covers the output and any temporary file alike, since the folder started empty.
        EXPECT_TRUE(dir.entries().empty());
    }
}

TEST_P(FailingContainerVectors, KeepAnExistingOutput) {
    const auto& c = GetParam();
    TempDir dir;
    const auto output = dir / "precious.txt";
    const Bytes before = bytes_of("keep me exactly as I am\n");
    write_file(output, before);
    auto result = decrypt_file_to_path(VECTORS / c.file, output, c.passphrase);
    ASSERT_FALSE(result.ok());
    expect_error(result.error(), c.expect);
    // Compared byte for byte, so truncating or rewriting the file would show.
    EXPECT_EQ(read_file(output), before);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"precious.txt"});
}

INSTANTIATE_TEST_SUITE_P(Manifest, ContainerVectors, testing::ValuesIn(container_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Manifest, FailingContainerVectors, testing::ValuesIn(container_cases(true)), case_name);

TEST(ContainerVectorsManifest, ListsEveryContainerFile) {
    std::size_t listed = 0;
    for (const auto& c : container_cases()) {
        EXPECT_TRUE(std::filesystem::exists(VECTORS / c.file)) << c.file;
        ++listed;
    }
    std::size_t on_disk = 0;
    // Adds 1 for each regular file directly in the folder; subfolders add 0 and are not entered.
    // With 9 cases listed and 10 files present, the comparison below fails.
    for (const auto& e : std::filesystem::directory_iterator(VECTORS / "containers")) on_disk += e.is_regular_file();
    EXPECT_EQ(listed, on_disk) << "a container file without a manifest case, or the other way round";
}

}  // namespace
}  // namespace bvd
