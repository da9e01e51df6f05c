// open_vault: where the store is found, the header, the passphrase and the sealed index.
#include "bvd/vault.h"
#include "support/folder_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>

namespace bvd {
namespace {

namespace fs = std::filesystem;
using fixtures::bytes_of;
using fixtures::TempDir;
using test::FolderRecipe;

// The five-byte content is what puts "\t5" after the name in the expected trees of the tests
// below. Ino 2 hangs from 1, the root, so the file shows without indentation.
FolderRecipe one_file_recipe(std::string name = "a.txt") {
    FolderRecipe recipe;
    recipe.nodes = {test::file_node(2, 1, std::move(name), fixtures::pattern(5))};
    return recipe;
}

Result<Vault, FsError> open_with(const fs::path& chosen, const std::string& passphrase) {
    return open_vault(chosen, bytes_of(passphrase));
}

// Expected outcome: the tree text on success, or the exact display text (or its prefix).
struct Outcome {
    // An empty `error` means the open must succeed, so `{{"top.txt\t5"}}` asks for a tree of one
    // line, `{{}, AUTH}` for a failure, and `{{}}` for success with no lines at all.
    std::vector<std::string> tree = {};
    std::string error = {};
    // Set for the serialization errors: only the leading "serialization error: " is compared and
    // the detail after it may vary.
    bool prefix_only = false;
};

// The result's error text is compared in full unless the case asks for a prefix. A fatal assertion
// returns from this helper only, so the calling loop still goes on to its next case; the caller's
// SCOPED_TRACE is what names the case that failed.
void expect_outcome(const Result<Vault, FsError>& opened, const Outcome& expected) {
    if (expected.error.empty()) {
        ASSERT_TRUE(opened.ok()) << opened.error().display();
        EXPECT_EQ(tree_lines(*opened), expected.tree);
        return;
    }
    ASSERT_FALSE(opened.ok()) << "opened, but expected: " << expected.error;
    const std::string text = opened.error().display();
    // substr clips at the end of the text, so a message shorter than the expected prefix fails the
    // comparison instead of throwing.
    if (expected.prefix_only)
        EXPECT_EQ(text.substr(0, expected.error.size()), expected.error) << text;
    else
        EXPECT_EQ(text, expected.error);
}

const std::string NOT_FOUND = "no such file or directory";
const std::string AUTH = "authentication failed: wrong passphrase or corrupted vault";
const std::string NOT_A_VAULT = "bad container format: not a Brimvolder vault";

TEST(FolderOpen, TheStoreIsFoundAtTheTopOrInItsHiddenFolder) {
    struct Case {
        const char* what;
        // Runs on an empty temporary folder before the open, and may write no store, one store or
        // two.
        std::function<void(const fs::path&)> lay_out;
        const char* chosen;  // relative to the temporary folder
        Outcome expected;
    };
    // Returns a layout step instead of running it. `sub` and `file` are captured by value because
    // the step is called later, after this lambda's arguments are gone. The file name marks the
    // store, so the tree shows which one was opened.
    const auto at = [](const char* sub, std::string file) {
        return [sub, file](const fs::path& dir) { test::write_folder(dir / sub, one_file_recipe(file)); };
    };
    // When both places hold a store, "top.txt" against "dot.txt" tells which one answered. A
    // directory named BRIMVOLDER counts as found at the top: the open then ends in NOT_FOUND and
    // does not fall back to the good store in .brimvolder.
    const std::vector<Case> cases = {
        {"header at the chosen folder's top", at(".", "top.txt"), ".", {{"top.txt\t5"}}},
        {"store in .brimvolder, the top folder chosen", at(".brimvolder", "dot.txt"), ".", {{"dot.txt\t5"}}},
        {".brimvolder chosen itself", at(".brimvolder", "dot.txt"), ".brimvolder", {{"dot.txt\t5"}}},
        {"a top header wins over .brimvolder",
         [&](const fs::path& dir) { at(".", "top.txt")(dir); at(".brimvolder", "dot.txt")(dir); }, ".",
         {{"top.txt\t5"}}},
        {"a folder named BRIMVOLDER shadows .brimvolder",
         [&](const fs::path& dir) { fs::create_directory(dir / "BRIMVOLDER"); at(".brimvolder", "dot.txt")(dir); },
         ".", {{}, NOT_FOUND}},
        {"neither", [](const fs::path& dir) { fs::create_directory(dir / "blobs"); }, ".", {{}, NOT_FOUND}},
        {"the store two levels down is not looked for", at("x/.brimvolder", "deep.txt"), ".", {{}, NOT_FOUND}},
        {"chosen folder missing", [](const fs::path&) {}, "absent", {{}, NOT_FOUND}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        c.lay_out(tmp.path());
        // The recipes made by `at` leave the passphrase alone, so a default FolderRecipe supplies
        // the matching one.
        expect_outcome(open_with(tmp.path() / c.chosen, FolderRecipe{}.passphrase), c.expected);
    }
}

TEST(FolderOpen, HeaderIsCheckedBeforeTheKey) {
    // This slot has to open with FolderRecipe's default passphrase and give the key that sealed
    // the index, since the cases that expect "a.txt" replace the header and still read the index
    // written before it.
    const std::string slot = fixtures::slots_json({fixtures::passphrase_slot(fixtures::test_key(7), "clave de prueba")});
    struct Case {
        const char* what;
        std::string header;
        Outcome expected;
    };
    // `version` is text placed without quotes, so a number too large for the field can be written
    // as it is. `slot` is already JSON and must not be quoted either.
    const auto header = [&](std::string magic, std::string version) {
        return "{\"magic\":\"" + magic + "\",\"version\":" + version + ",\"slots\":" + slot + "}";
    };
    // 65535 is the largest 16-bit value and opens; 65536 is one more and fails while parsing,
    // before the magic or any slot matters. A missing slots field is also a parse error, but an
    // empty list parses and ends in AUTH, because no slot is there to yield the key.
    const std::vector<Case> cases = {
        {"one character more", header("BVDXVAULTX", "1"), {{}, NOT_A_VAULT}},
        {"other case", header("bvdxvault", "1"), {{}, NOT_A_VAULT}},
        {"empty magic", header("", "1"), {{}, NOT_A_VAULT}},
        {"version 0 is accepted", header("BVDXVAULT", "0"), {{"a.txt\t5"}}},
        {"version 65535 is accepted", header("BVDXVAULT", "65535"), {{"a.txt\t5"}}},
        {"version beyond 16 bits", header("BVDXVAULT", "65536"), {{}, "serialization error: ", true}},
        {"given as an array", "[\"BVDXVAULT\",3," + slot + "]", {{"a.txt\t5"}}},
        {"not JSON", "BVDXVAULT", {{}, "serialization error: ", true}},
        {"no slots", "{\"magic\":\"BVDXVAULT\",\"version\":1}", {{}, "serialization error: ", true}},
        {"no slots to try", "{\"magic\":\"BVDXVAULT\",\"version\":1,\"slots\":[]}", {{}, AUTH}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        test::write_folder(tmp.path(), one_file_recipe());
        // Must follow write_folder, which writes a header of its own. Only the header is replaced,
        // so the index stays readable for the cases that should open.
        fixtures::write_file(tmp / "BRIMVOLDER", bytes_of(c.header));
        expect_outcome(open_with(tmp.path(), FolderRecipe{}.passphrase), c.expected);
    }
}

// Index damage, each tried with the right and with a wrong passphrase: a wrong passphrase fails
// before the index is touched.
TEST(FolderOpen, SealedIndexFailures) {
    struct Case {
        const char* what;
        // Gets the root of a complete, valid store and spoils the index alone; header and slots
        // stay good, so the right passphrase always gets as far as the index.
        std::function<void(const fs::path&)> damage;
        Outcome expected;
    };
    // The length decides the first errors: 11 bytes is reported as too short, while 12 and 27 pass
    // that check and fail authentication. A removed index is no failure at all, unlike an index
    // that exists but cannot be read as a file.
    const std::vector<Case> cases = {
        {"11 bytes", [](const fs::path& r) { fixtures::write_file(r / "index", fixtures::pattern(11)); },
         {{}, "bad container format: sealed blob too short"}},
        {"12 bytes: a nonce without a tag", [](const fs::path& r) { fixtures::write_file(r / "index", fixtures::pattern(12)); },
         {{}, AUTH}},
        {"27 bytes", [](const fs::path& r) { fixtures::write_file(r / "index", fixtures::pattern(27)); }, {{}, AUTH}},
        {"one byte flipped",
         [](const fs::path& r) {
             auto bytes = fixtures::read_file(r / "index");
             // XOR with 1 changes the byte whatever its value was, and the length stays the same,
             // so the damage shows up only when the blob is authenticated.
             bytes[20] ^= 0x01;
             fixtures::write_file(r / "index", bytes);
         },
         {{}, AUTH}},
        {"sealed under another key",
         [](const fs::path& r) {
             // The plaintext is valid JSON on purpose: the key is the part that differs from the
             // store's, which is the one test_key(7) gives.
             fixtures::write_file(r / "index", fixtures::sealed_blob(fixtures::test_key(8), bytes_of("{}")));
         },
         {{}, AUTH}},
        {"plaintext not JSON",
         [](const fs::path& r) { fixtures::write_file(r / "index", fixtures::sealed_blob(fixtures::test_key(7), bytes_of("nodes"))); },
         {{}, "serialization error: ", true}},
        {"plaintext without nodes",
         [](const fs::path& r) {
             // Sealed under the right key, so decryption succeeds and the error comes from
             // parsing: a `next_ino` alone is not enough, `nodes` is required.
             fixtures::write_file(r / "index", fixtures::sealed_blob(fixtures::test_key(7), bytes_of("{\"next_ino\":5}")));
         },
         {{}, "serialization error: ", true}},
        {"index is a folder",
         [](const fs::path& r) { fs::remove(r / "index"); fs::create_directory(r / "index"); },
         {{}, std::strerror(EISDIR)}},
        {"no index at all: an empty root", [](const fs::path& r) { fs::remove(r / "index"); }, {{}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const FolderRecipe recipe = one_file_recipe();
        test::write_folder(tmp.path(), recipe);
        c.damage(tmp.path());
        expect_outcome(open_with(tmp.path(), recipe.passphrase), c.expected);
        // Same damaged store, second open. Even the case with no index, which opens with the right
        // passphrase, must give AUTH here.
        expect_outcome(open_with(tmp.path(), "not the passphrase"), {{}, AUTH});
    }
}

TEST(FolderOpen, WithoutAnIndexTheRootIsAnEmptyFolderOfNow) {
    TempDir tmp;
    FolderRecipe recipe = one_file_recipe();
    // The recipe still names a file, but without an index nothing lists it, so it must not appear
    // after the open.
    recipe.with_index = false;
    test::write_folder(tmp.path(), recipe);
    // Taken before the open and cut to whole seconds, the unit of mtime, so a root stamped within
    // the same second still passes the lower bound.
    const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();

    auto vault = open_with(tmp.path(), recipe.passphrase);
    ASSERT_TRUE(vault.ok()) << vault.error().display();
    auto root_entries = list_children(*vault, ROOT_INO);
    ASSERT_TRUE(root_entries.ok());
    EXPECT_TRUE(root_entries->empty());
    // The root takes 1, which leaves 2 as the first free number.
    EXPECT_EQ(vault->next_ino, 2u);
    ASSERT_EQ(node_count(*vault), 1u);
    const auto root = find_node(*vault, ROOT_INO).value();
    EXPECT_TRUE(root.is_dir);
    // The root is its own parent, so code climbing through `parent` has to stop at ROOT_INO; it
    // will not meet a missing node.
    EXPECT_EQ(root.parent, ROOT_INO);
    EXPECT_EQ(root.name, "");
    EXPECT_GE(static_cast<std::int64_t>(root.mtime), before);
    // The slack of five seconds covers the time the open itself takes on a slow machine.
    EXPECT_LE(static_cast<std::int64_t>(root.mtime), before + 5);
}

TEST(FolderOpen, AnOpenedStoreKeepsItsRootSlotsAndIndex) {
    TempDir tmp;
    FolderRecipe recipe;
    // Far above the highest ino in use, 4, so a value recomputed from the nodes would be 5 and
    // fail the check below.
    recipe.next_ino = 77;
    recipe.nodes = {test::folder_node(2, 1, "docs"), test::file_node(3, 2, "a.txt", fixtures::pattern(10)),
                  test::file_node(4, 1, "b.txt", fixtures::pattern(3))};
    const KeyBytes key = test::write_folder(tmp / ".brimvolder", recipe);

    auto vault = open_with(tmp.path(), recipe.passphrase);
    ASSERT_TRUE(vault.ok()) << vault.error().display();
    // The top folder was chosen, yet `root` must be the folder that holds the store, since blobs
    // are looked up from it.
    EXPECT_EQ(vault->root, tmp / ".brimvolder");
    EXPECT_EQ(vault->slots.size(), 1u);
    EXPECT_EQ(vault->next_ino, 77u);
    // Walks the length of `key` only, so it relies on the vault's key being at least as long.
    EXPECT_TRUE(std::equal(key.begin(), key.end(), vault->data_key.bytes().begin()));
    EXPECT_EQ(tree_lines(*vault), (std::vector<std::string>{"docs/", "  a.txt\t10", "b.txt\t3"}));
    // Opening reads the index but brings no file content into the table.
    EXPECT_TRUE(vault->open_files.empty());
}

}  // namespace
}  // namespace bvd
