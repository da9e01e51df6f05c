// Record texts built to exhaust the reader: JSON nested 100,000 levels deep in every place a value
// can sit, in every record type and through every way such a text arrives (container header,
// folder header, sealed index). Where a record's own fields are read, each one is a Serialization
// error, never a stack overflow, and the next well-formed record reads normally; under a key no
// record knows, the value is skipped whole, however deep.
#include "bvd/vault.h"
#include "support/fixture_writer.h"
#include "support/folder_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace bvd {
namespace {

using namespace fixtures;

constexpr std::size_t DEPTH = 100'000;

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Deep values, closed or left open (an unterminated text must not recurse either).
struct Shape {
    const char* what;
    std::string text;
};

std::vector<Shape> deep_shapes() {
    const std::string arrays = repeat("[", DEPTH) + repeat("]", DEPTH);
    const std::string objects = repeat(R"({"a":)", DEPTH) + "0" + repeat("}", DEPTH);
    return {
        {"arrays", arrays},
        {"objects", objects},
        {"arrays, unterminated", repeat("[", DEPTH)},
        {"objects and arrays alternating", repeat(R"({"x":[)", DEPTH / 2) + repeat("]}", DEPTH / 2)},
        {"under an unknown key, unterminated",
         R"({"slots":[],"nonce_prefix_b64":"AAAAAAAAAAA=","original_name":"a","junk":)" + repeat("[", DEPTH)},
        {"as a slot's kdf", R"({"slots":[{"kind":"passphrase","kdf":)" + objects + "}]}"},
        {"as a node's name", R"({"next_ino":2,"nodes":[{"ino":1,"parent":1,"name":)" + arrays + "}]}"},
        {"as the nodes", R"({"next_ino":2,"nodes":)" + arrays + "}"},
    };
}

const std::string GOOD_INDEX = R"({"next_ino":3,"nodes":[{"ino":2,"parent":1,"name":"a","is_dir":false}]})";

TEST(HostileRecords, DeepNestingIsASerializationErrorForEveryRecordType) {
    const std::vector<std::pair<const char*, std::function<Result<void, VaultError>(std::string_view)>>> readers = {
        {"file header", [](std::string_view t) -> Result<void, VaultError> {
             if (auto r = parse_file_header(t); !r) return fail(r.error());
             return {};
         }},
        {"vault header", [](std::string_view t) -> Result<void, VaultError> {
             if (auto r = parse_vault_header(t); !r) return fail(r.error());
             return {};
         }},
        {"index", [](std::string_view t) -> Result<void, VaultError> {
             if (auto r = parse_index_file(t); !r) return fail(r.error());
             return {};
         }},
    };
    for (const auto& shape : deep_shapes()) {
        for (const auto& [record, read] : readers) {
            SCOPED_TRACE(std::string(record) + ", " + shape.what);
            auto result = read(shape.text);
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind, VaultErrorKind::Serialization);
            EXPECT_EQ(result.error().display().rfind("serialization error: ", 0), 0u);
        }
    }
    // Still working afterwards.
    auto index = parse_index_file(GOOD_INDEX);
    ASSERT_TRUE(index) << index.error().display();
    EXPECT_EQ(index->nodes.size(), 1u);
}

TEST(HostileRecords, UnknownKeysAreSkippedHoweverDeepTheirValuesNest) {
    constexpr std::size_t deep_enough = 20'000;  // far past any limit the records' own fields have
    const std::string arrays = repeat("[", deep_enough) + repeat("]", deep_enough);
    const std::string objects = repeat(R"({"a":)", deep_enough) + "0" + repeat("}", deep_enough);
    const std::string mixed = repeat(R"({"x":[)", deep_enough / 2) + repeat("]}", deep_enough / 2);
    // The same key in nested objects and in sibling objects is no repeat.
    const std::string same_key_apart = R"({"k":{"k":[{"k":2},{"k":3}]},"j":[[{"k":1}],{"k":4}]})";
    const std::string slot = R"({"kind":"passphrase","kdf":{"m_cost":64,"t_cost":1,"p_cost":1,"u":)" + objects +
                             R"(},"salt_b64":"AAAAAAAAAAAAAAAAAAAAAA==","wrapped":{"nonce_b64":"n","ct_b64":"c","u":)" +
                             mixed + R"(},"u":)" + arrays + "}";
    for (const std::string& deep : {arrays, objects, mixed, same_key_apart}) {
        SCOPED_TRACE(deep.substr(0, 12));
        auto header = parse_file_header(R"({"junk":)" + deep + R"(,"slots":[)" + slot +
                                        R"(],"nonce_prefix_b64":"AAAAAAAAAAA=","original_name":"a"})");
        ASSERT_TRUE(header) << header.error().display();
        ASSERT_EQ(header->slots.size(), 1u);
        EXPECT_EQ(header->slots[0].kdf.m_cost, 64u);
        EXPECT_EQ(header->slots[0].wrapped.ct_b64, "c");
        EXPECT_EQ(header->original_name, "a");

        auto vault = parse_vault_header(R"({"magic":"BVDXVAULT","version":1,"slots":[],"x":)" + deep + "}");
        ASSERT_TRUE(vault) << vault.error().display();
        EXPECT_EQ(vault->magic, "BVDXVAULT");

        auto index = parse_index_file(R"({"next_ino":3,"x":)" + deep +
                                      R"(,"nodes":[{"ino":2,"parent":1,"name":"a","is_dir":false,"y":)" + deep + "}]}");
        ASSERT_TRUE(index) << index.error().display();
        ASSERT_EQ(index->nodes.size(), 1u);
        EXPECT_EQ(index->nodes[0].name, "a");
    }
    // The unknown key itself is still a key of the record: given twice, it is rejected.
    auto twice = parse_vault_header(R"({"magic":"BVDXVAULT","version":1,"slots":[],"x":[],"x":0})");
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().detail, "duplicate field `x`");
    // A skipped value must still be JSON.
    for (const std::string& bad : {std::string("[1,]"), repeat("[", DEPTH) + "}", std::string(R"({"a" 1})")}) {
        auto r = parse_vault_header(R"({"magic":"BVDXVAULT","version":1,"slots":[],"x":)" + bad + "}");
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().kind, VaultErrorKind::Serialization);
    }
}

// A key given twice is refused in any object of a skipped value, at any depth and through arrays,
// as it is in the records' own fields; nothing of the value is built to find it.
TEST(HostileRecords, AKeyGivenTwiceAnywhereInASkippedValueIsRefused) {
    constexpr std::size_t deep = 20'000;
    const std::string down = repeat(R"({"a":[)", deep);
    const std::string up = repeat("]}", deep);
    struct Case {
        const char* what;
        std::string value;
        std::string repeated;
    };
    const std::vector<Case> cases = {
        {"in the skipped object itself", R"({"k":1,"k":2})", "k"},
        {"in an object inside an array", R"({"k":1,"j":[{"k":2,"k":3}]})", "k"},
        {"after arrays closed", R"({"a":[[{"b":1}],{"b":2}],"a":0})", "a"},
        {"after a nested object closed", R"({"a":{"b":1,"c":{"b":2}},"c":3,"c":4})", "c"},
        {"at the bottom of a deep value", down + R"({"x":1,"x":2})" + up, "x"},
        {"at the top once a deep value closed", R"({"a":)" + down + up + R"(,"a":1})", "a"},
        {"in every object of a deep value", repeat(R"({"a":1,"a":)", deep) + "0" + repeat("}", deep), "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string expected = "duplicate field `" + c.repeated + "`";
        auto header = parse_file_header(R"({"slots":[],"junk":)" + c.value +
                                        R"(,"nonce_prefix_b64":"AAAAAAAAAAA=","original_name":"a"})");
        ASSERT_FALSE(header);
        EXPECT_EQ(header.error().detail, expected);
        auto vault = parse_vault_header(R"({"magic":"BVDXVAULT","version":1,"slots":[],"x":)" + c.value + "}");
        ASSERT_FALSE(vault);
        EXPECT_EQ(vault.error().detail, expected);
        auto index = parse_index_file(R"({"next_ino":3,"nodes":[{"ino":2,"parent":1,"name":"a","is_dir":false,"y":)" +
                                      c.value + "}]}");
        ASSERT_FALSE(index);
        EXPECT_EQ(index.error().kind, VaultErrorKind::Serialization);
        EXPECT_EQ(index.error().detail, expected);
    }
}

// The reader's texts quote the input; what a terminal would take as a command (C0, DEL, C1, a byte
// that is not UTF-8) comes out as "\xHH", a backslash as "\\", whatever the text quotes.
TEST(HostileRecords, ErrorTextsShowTheInputAsNamesAreShown) {
    struct Case {
        const char* what;
        std::string header;
        std::string shown;  // found in the error text
    };
    const std::string tail = R"("nonce_prefix_b64":"AAAAAAAAAAA=","original_name":"a"})";
    const std::vector<Case> cases = {
        {"DEL in a repeated key", "{\"slots\":[],\"\x7f\":1,\"\x7f\":2," + tail, "duplicate field `\\x7f`"},
        {"a C1 control in a repeated key", "{\"slots\":[],\"\xc2\x9b\x32J\":1,\"\xc2\x9b\x32J\":2," + tail,
         "duplicate field `\\xc2\\x9b2J`"},
        {"an escape given as \\u001b", R"({"slots":[{"kind":"\u001b]0;x\u0007"}],)" + tail, "`\\x1b]0;x\\x07`"},
        {"a backslash in a value", R"({"slots":[{"kind":"a\\b"}],)" + tail, "`a\\\\b`"},
        {"DEL where a value starts", "{\"slots\":\x7f," + tail, "\\x7f"},
        {"a lone C1 byte in a string", "{\"slots\":[],\"original_name\":\"\x9b\"," + tail, "\\x9b"},
        {"a C1 control where a value starts", "{\"slots\":\xc2\x9b," + tail, "\\xc2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto header = parse_file_header(c.header);
        ASSERT_FALSE(header);
        const std::string& text = header.error().detail;
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto b = static_cast<unsigned char>(text[i]);
            EXPECT_TRUE(b >= 0x20 && b < 0x7F) << "byte " << int(b) << " at " << i << " in " << text;
        }
    }
}

TEST(HostileRecords, ContainerHeaderOfTheLargestLengthAllDeepNesting) {
    TempDir tmp;
    const std::string header = repeat("[", 65'536);
    write_file(tmp / "deep.bvd", container(header, Bytes{}));
    auto file = decrypt_file_to_memory(tmp / "deep.bvd", bytes_of("x"));
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().kind, VaultErrorKind::Serialization);

    const std::string header_objects = repeat(R"({"a":)", 65'536 / 5);
    write_file(tmp / "deep2.bvd", container(header_objects, Bytes{}));
    EXPECT_EQ(decrypt_file_to_memory(tmp / "deep2.bvd", bytes_of("x")).error().kind, VaultErrorKind::Serialization);

    // The same program then decrypts a sound container.
    write_file(tmp / "ok.bvd", simple_container("x", bytes_of("hola")));
    auto ok = decrypt_file_to_memory(tmp / "ok.bvd", bytes_of("x"));
    ASSERT_TRUE(ok) << ok.error().display();
    EXPECT_EQ(ok->plaintext, bytes_of("hola"));
}

TEST(HostileRecords, FolderHeaderAndSealedIndexNestedDeepAreSerializationErrors) {
    TempDir header_dir;
    write_file(header_dir / "BRIMVOLDER", bytes_of(repeat(R"({"magic":)", DEPTH)));
    auto bad_header = open_vault(header_dir.path(), bytes_of("x"));
    ASSERT_FALSE(bad_header);
    EXPECT_EQ(bad_header.error().kind, FsErrorKind::Inner);
    EXPECT_EQ(bad_header.error().inner.kind, VaultErrorKind::Serialization);

    // A correctly sealed index (the key is right) whose plaintext is the hostile text.
    TempDir index_dir;
    test::FolderRecipe recipe;
    const KeyBytes key = test::write_folder(index_dir.path(), recipe);
    write_file(index_dir / "index", sealed_blob(key, bytes_of(repeat("[", DEPTH) + repeat("]", DEPTH))));
    auto bad_index = open_vault(index_dir.path(), bytes_of(recipe.passphrase));
    ASSERT_FALSE(bad_index);
    EXPECT_EQ(bad_index.error().kind, FsErrorKind::Inner);
    EXPECT_EQ(bad_index.error().inner.kind, VaultErrorKind::Serialization);

    write_file(index_dir / "index", sealed_blob(key, bytes_of(GOOD_INDEX)));
    auto good = open_vault(index_dir.path(), bytes_of(recipe.passphrase));
    ASSERT_TRUE(good) << good.error().display();
    auto children = list_children(*good, ROOT_INO);
    ASSERT_TRUE(children);
    ASSERT_EQ(children->size(), 1u);
    EXPECT_EQ((*children)[0].name, "a");
}

}  // namespace
}  // namespace bvd
