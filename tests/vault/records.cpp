// The strict record reader on the header records: accepted shapes, and the exact rejection
// texts that name the field at fault.
#include "bvd/vault.h"

#include <gtest/gtest.h>

namespace bvd {
namespace {

// A complete slot in object form, to be pasted between the brackets of a slots array. The parser
// is asked about shape only; the tests here never try to unlock it.
const std::string SLOT =
    R"({"kind":"passphrase","kdf":{"m_cost":64,"t_cost":1,"p_cost":1},"salt_b64":"c2FsdHNhbHQ=",)"
    R"("wrapped":{"nonce_b64":"AAAAAAAAAAAAAAAA","ct_b64":"AA=="}})";

// A record may be an object with its keys in any order, or an array with its values in a fixed
// order. Unknown keys in an object are skipped whatever they hold.
TEST(ParseFileHeader, AcceptsObjectAndArrayShapes) {
    struct Case {
        std::string json;
        std::size_t slots;
        std::string name;
        // Holds no value both when the key is absent and when it is null.
        std::optional<std::string> export_id;
    };
    // In array form the header is slots, nonce_prefix_b64, original_name and then export_id, which
    // may be left out. Nested records follow the same rule, so a kdf can be [64,1,1] for m_cost,
    // t_cost and p_cost. The prefix "x" is not valid Base64 and is still accepted, so a caller of
    // parse_file_header has to check the decoding itself.
    const Case cases[] = {
        {R"({"slots":[],"nonce_prefix_b64":"AAAAAAAAAAA=","original_name":"a.txt"})", 0, "a.txt", std::nullopt},
        {R"({"slots":[)" + SLOT + R"(],"nonce_prefix_b64":"x","original_name":"b","export_id":"e-1"})", 1, "b", "e-1"},
        {R"({"slots":[],"nonce_prefix_b64":"x","original_name":"c","export_id":null})", 0, "c", std::nullopt},
        {R"({"extra":{"deep":[1,2,{"x":null}]},"slots":[],"nonce_prefix_b64":"x","original_name":"d"})", 0, "d", std::nullopt},
        {R"( 	
 {"original_name":"e","nonce_prefix_b64":"x","slots":[]} 
)", 0, "e", std::nullopt},
        {R"([[],"x","f"])", 0, "f", std::nullopt},
        {R"([[],"x","g","id"])", 0, "g", "id"},
        {R"([[["passphrase",[64,1,1],"c2FsdHNhbHQ=",["AAAAAAAAAAAAAAAA","AA=="]]],"x","h"])", 1, "h", std::nullopt},
        {R"({"slots":[],"nonce_prefix_b64":"x","original_name":"ñandú \ud83d\ude00"})", 0, "ñandú 😀", std::nullopt},
    };
    for (const auto& c : cases) {
        auto h = parse_file_header(c.json);
        ASSERT_TRUE(h.ok()) << c.json << "\n" << h.error().display();
        EXPECT_EQ(h->slots.size(), c.slots) << c.json;
        EXPECT_EQ(h->original_name, c.name) << c.json;
        EXPECT_EQ(h->export_id, c.export_id) << c.json;
    }
}

// The Base64 fields must come back as the text that was in the JSON, not decoded.
TEST(ParseFileHeader, ReadsSlotFields) {
    auto h = parse_file_header(R"({"slots":[)" + SLOT + R"(],"nonce_prefix_b64":"x","original_name":"n"})");
    ASSERT_TRUE(h.ok()) << h.error().display();
    // at() throws if the list is empty, so a lost slot shows up as a test failure and not as a
    // read out of range.
    const KeySlot& s = h->slots.at(0);
    EXPECT_EQ(s.kind, SlotKind::Passphrase);
    EXPECT_EQ(s.kdf.m_cost, 64u);
    EXPECT_EQ(s.salt_b64, "c2FsdHNhbHQ=");
    EXPECT_EQ(s.wrapped.nonce_b64, "AAAAAAAAAAAAAAAA");
    EXPECT_EQ(s.wrapped.ct_b64, "AA==");
}

// The argument is pasted in as raw JSON, so it can be something other than an object, such as 7.
// The fields around it are all present, which leaves the kdf as the place the error must name.
std::string slot_with_kdf(const std::string& kdf) {
    return R"({"slots":[{"kind":"online","kdf":)" + kdf +
           R"(,"salt_b64":"","wrapped":{"nonce_b64":"","ct_b64":""}}],"nonce_prefix_b64":"x","original_name":"n"})";
}

TEST(ParseFileHeader, RejectsWithTextsNamingTheField) {
    struct Case {
        std::string json;
        // The message without the "serialization error: " that display() puts in front; the loop
        // adds it.
        std::string error;
    };
    // Some rows also fix which fault is reported first. A slot holding only a misspelled kind is
    // refused for that value and not for its missing fields, and one holding only a good kind is
    // told about kdf, the first field it lacks. A repeated key is an error even when the key is
    // unknown. 4294967296 is 2^32, one past the range, and 64.0 is refused although it is a whole
    // number.
    const Case cases[] = {
        {R"({"slots":[],"nonce_prefix_b64":"x"})", "missing field `original_name`"},
        {R"({"slots":[],"original_name":"n"})", "missing field `nonce_prefix_b64`"},
        {R"([[],"x"])", "missing field `original_name`"},
        {R"([[],"x","n",null,5])", "invalid length 5 for the file header, expected at most 4 elements"},
        {R"({"slots":[],"slots":[],"nonce_prefix_b64":"x","original_name":"n"})", "duplicate field `slots`"},
        {R"({"slots":[],"nonce_prefix_b64":"x","original_name":"n","x":{"a":1},"x":2})", "duplicate field `x`"},
        {R"({"slots":[],"nonce_prefix_b64":"x","original_name":7})", "invalid type for field `original_name`: expected a string"},
        {R"({"slots":{},"nonce_prefix_b64":"x","original_name":"n"})", "invalid type for field `slots`: expected an array"},
        {R"({"slots":[],"nonce_prefix_b64":"x","original_name":"n","export_id":1})", "invalid type for field `export_id`: expected a string"},
        {R"("just a string")", "invalid type for the file header: expected an object or an array"},
        {R"({"slots":[{"kind":"Passphrase"}],"nonce_prefix_b64":"x","original_name":"n"})",
         "unknown variant `Passphrase`, expected one of `passphrase`, `recovery`, `online`"},
        {R"({"slots":[{"kind":"online"}],"nonce_prefix_b64":"x","original_name":"n"})", "missing field `kdf`"},
        {slot_with_kdf(R"({"m_cost":64,"t_cost":1})"), "missing field `p_cost`"},
        {slot_with_kdf(R"({"m_cost":-1,"t_cost":1,"p_cost":1})"), "invalid value for field `m_cost`: expected an unsigned 32-bit integer"},
        {slot_with_kdf(R"({"m_cost":4294967296,"t_cost":1,"p_cost":1})"), "invalid value for field `m_cost`: expected an unsigned 32-bit integer"},
        {slot_with_kdf(R"({"m_cost":64.0,"t_cost":1,"p_cost":1})"), "invalid value for field `m_cost`: expected an unsigned 32-bit integer"},
        {slot_with_kdf(R"({"m_cost":"64","t_cost":1,"p_cost":1})"), "invalid value for field `m_cost`: expected an unsigned 32-bit integer"},
        {slot_with_kdf(R"({"m_cost":64,"t_cost":1,"p_cost":1,"t_cost":2})"), "duplicate field `t_cost`"},
        {slot_with_kdf(R"(7)"), "invalid type for field `kdf`: expected an object or an array"},
    };
    for (const auto& c : cases) {
        // The texts are compared in full, so any change in the reader's wording has to be made
        // here as well.
        auto h = parse_file_header(c.json);
        ASSERT_FALSE(h.ok()) << c.json;
        EXPECT_EQ(h.error().kind, VaultErrorKind::Serialization);
        EXPECT_EQ(h.error().display(), "serialization error: " + c.error) << c.json;
    }
}

// Whitespace around the value is fine, as the accepted shapes above show, but anything else before
// or after it is an error. That includes a NUL, which must not be taken for the end of the text.
TEST(ParseFileHeader, RejectsTextThatIsNotExactlyOneJsonValue) {
    const std::string good = R"({"slots":[],"nonce_prefix_b64":"x","original_name":"n"})";
    // The NULs are added as separate std::string parts, because a plain literal converted to
    // std::string would end there and the junk after it would not be tested.
    const std::string cases[] = {
        "",
        "   ",
        good + " x",
        good + good,
        "\xEF\xBB\xBF" + good,                                                  // byte-order mark
        R"({"slots":[],"nonce_prefix_b64":"x","original_name":"\xff"})",        // not UTF-8
        R"({"slots":[],"nonce_prefix_b64":"x","original_name":"n",})",          // trailing comma
        "not json",
        good + std::string(1, '\0') + " not json }{",                          // junk after a NUL
        good + std::string(1, '\0'),
        std::string(1, '\0') + good,
        R"({"slots":[],"nonce_prefix_b64":"x",)" + std::string(1, '\0') + R"("original_name":"n"})",
    };
    for (const auto& text : cases) {
        auto h = parse_file_header(text);
        ASSERT_FALSE(h.ok()) << text;
        EXPECT_EQ(h.error().kind, VaultErrorKind::Serialization) << text;
        EXPECT_FALSE(h.error().detail.empty());
        // nlohmann/json begins its exception texts with this tag. The caller must get a message of
        // the reader's own, without the library's internal numbering.
        EXPECT_EQ(h.error().detail.find("[json.exception"), std::string::npos) << h.error().detail;
    }
}

TEST(ParseFileHeader, DeepNestingIsAnErrorNotACrash) {
    // Arrays and objects are both tried, since a reader may descend into them by different paths.
    for (const std::string& open : {std::string("["), std::string("{\"a\":")}) {
        std::string deep;
        // Nothing is ever closed, so these texts also end too early. The expected message is about
        // depth, so the limit must take effect before the end of the text is reached.
        for (int i = 0; i < 100000; ++i) deep += open;
        // The nesting starts in three places: at the root, as the value of a field that should be
        // a string, and inside a slot. In the second place the depth must be reported, not the
        // wrong type.
        const std::string texts[] = {"[" + deep, R"({"slots":[],"nonce_prefix_b64":"x","original_name":)" + deep,
                                     R"({"slots":[[)" + deep};
        // (Under a key no record knows, the same text is skipped: it fails only for ending early.)
        for (const auto& text : texts) {
            auto h = parse_file_header(text);
            ASSERT_FALSE(h.ok());
            EXPECT_EQ(h.error().display(), "serialization error: json nested too deeply");
        }
    }
}

// The version must fit in 16 bits: 65535 is accepted and returned unchanged, and 65536 is refused,
// where a plain narrowing would turn it into 0. Any version in range passes here, so whether it is
// a supported one is not decided by this parser.
TEST(ParseVaultHeader, ChecksVersionWidthAndSlots) {
    auto ok = parse_vault_header(R"({"magic":"BVDXVAULT","version":65535,"slots":[)" + SLOT + "]}");
    ASSERT_TRUE(ok.ok()) << ok.error().display();
    EXPECT_EQ(ok->magic, "BVDXVAULT");
    EXPECT_EQ(ok->version, 65535);
    EXPECT_EQ(ok->slots.size(), 1u);

    auto wide = parse_vault_header(R"({"magic":"BVDXVAULT","version":65536,"slots":[]})");
    ASSERT_FALSE(wide.ok());
    // detail holds the bare message, without the prefix that display() adds.
    EXPECT_EQ(wide.error().detail, "invalid value for field `version`: expected an unsigned 16-bit integer");
    auto missing = parse_vault_header(R"({"magic":"BVDXVAULT","slots":[]})");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().detail, "missing field `version`");
}

// One node is an object with just the four required fields, the other an array with all eight in
// order: ino, parent, name, is_dir, blob_id, prefix_b64, size, mtime. One nodes list may mix the
// two forms.
TEST(ParseIndexFile, FillsNodeDefaultsAndChecksTypes) {
    auto index = parse_index_file(
        R"({"next_ino":18446744073709551615,"nodes":[{"ino":1,"parent":1,"name":"","is_dir":true},)"
        R"([2,1,"a.txt",false,"b0002","AAAAAAAAAAA=",12,1700000000]]})");
    ASSERT_TRUE(index.ok()) << index.error().display();
    // This is 2^64-1, which a signed 64-bit integer cannot hold and a double cannot hold exactly,
    // so the number must be read as unsigned all the way.
    EXPECT_EQ(index->next_ino, 18446744073709551615ull);
    ASSERT_EQ(index->nodes.size(), 2u);
    EXPECT_TRUE(index->nodes[0].is_dir);
    // Optional fields that are left out become an empty text or zero, with no sign that they were
    // absent.
    EXPECT_EQ(index->nodes[0].blob_id, "");
    EXPECT_EQ(index->nodes[0].size, 0u);
    EXPECT_EQ(index->nodes[1].name, "a.txt");
    EXPECT_EQ(index->nodes[1].size, 12u);
    EXPECT_EQ(index->nodes[1].mtime, 1700000000u);

    // A null blob_id is a type error, unlike a null export_id in the file header, which counts as
    // absent. The next_ino of 18446744073709551616 is 2^64, one more than the value accepted
    // above.
    const std::pair<std::string, std::string> bad[] = {
        {R"({"next_ino":2,"nodes":[{"ino":2,"parent":1,"name":"a","is_dir":"no"}]})",
         "invalid type for field `is_dir`: expected a boolean"},
        {R"({"next_ino":2,"nodes":[{"ino":2,"parent":1,"name":"a","is_dir":false,"blob_id":null}]})",
         "invalid type for field `blob_id`: expected a string"},
        {R"({"next_ino":2,"nodes":[{"ino":2,"name":"a","is_dir":false}]})", "missing field `parent`"},
        {R"({"next_ino":18446744073709551616,"nodes":[]})", "invalid value for field `next_ino`: expected an unsigned 64-bit integer"},
        {R"({"nodes":[]})", "missing field `next_ino`"},
    };
    for (const auto& [json, error] : bad) {
        // These go through parse_index_file and not straight to the strict reader, so they also
        // check that its messages reach the caller unchanged.
        auto r = parse_index_file(json);
        ASSERT_FALSE(r.ok()) << json;
        EXPECT_EQ(r.error().detail, error) << json;
    }
}

}  // namespace
}  // namespace bvd
