// parse_index_file reads an index in the plain shape its writers produce through a fast reader and
// leaves everything else to the strict record reader. The two must agree both ways: the fast reader
// never accepts a text the strict reader rejects, nor reads one differently; and a text in the plain
// shape that the strict reader accepts, the fast reader accepts too (else it hides the strict
// reader's faults, and costs time).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bvd/vault.h"
#include "index_plain_reader.h"
#include "support/plain_index_shape.h"

namespace bvd {
namespace {

// Two indexes count as the same when next_ino, the number of nodes and each node's eight fields
// match, in the same node order. Comparing the sizes first keeps b.nodes[i] in range inside the
// loop. A field added to Node has to be added to this comparison too, or the readers could differ
// on it without any test here noticing.
bool same_index(const IndexFile& a, const IndexFile& b) {
    if (a.next_ino != b.next_ino || a.nodes.size() != b.nodes.size()) return false;
    for (std::size_t i = 0; i < a.nodes.size(); ++i) {
        const Node& x = a.nodes[i];
        const Node& y = b.nodes[i];
        if (x.ino != y.ino || x.parent != y.parent || x.name != y.name || x.is_dir != y.is_dir ||
            x.blob_id != y.blob_id || x.prefix_b64 != y.prefix_b64 || x.size != y.size || x.mtime != y.mtime)
            return false;
    }
    return true;
}

// Returns a description of the disagreement, or an empty text.
std::string disagreement(const std::string& text) {
    // Both readers are called directly, because parse_index_file gives one answer and does not
    // tell which reader it came from.
    const auto fast = read_plain_index(text);
    const auto strict = parse_index_file_strictly(text);
    if (fast && !strict) return "the fast reader accepts, the strict reader says: " + strict.error().display();
    // The check above has already returned if fast holds a value and strict does not, so both can
    // be dereferenced here.
    if (fast && !same_index(*fast, *strict)) return "read differently by the two readers";
    // Declining a text is the fast reader's right as long as the text is outside the plain shape.
    // Inside it, a decline of something the strict reader accepts counts as a disagreement. When
    // both refuse, nothing is reported.
    if (!fast && strict && test::in_plain_index_shape(text)) return "a plain index only the strict reader accepts";
    return {};
}

// Four nodes that between them cover an empty name, optional fields left out, two-byte and
// three-byte UTF-8, the largest 64-bit size, keys in another order (parent before ino) and several
// escapes. The raw literals keep the backslashes, so the readers have to decode the escapes, not
// the C++ compiler. The one-byte-change test below also starts from this text.
const std::string PLAIN_INDEX =
    R"({"next_ino":9,"nodes":[{"ino":1,"parent":1,"name":"","is_dir":true},)"
    R"({"ino":2,"parent":1,"name":"Fotos","is_dir":true,"mtime":1700000000},)"
    R"({"ino":3,"parent":2,"name":"reunión ✓.txt","is_dir":false,"blob_id":"0a1b2c3d","prefix_b64":"AAAAAAAAAAA=","size":18446744073709551615,"mtime":0},)"
    R"({"parent":2,"ino":4,"is_dir":false,"name":"a\"b\\c\/d\n\u00e9\u0041"}]})";

TEST(IndexReaderAgreement, PlainIndexReadsAsTheStrictReaderReadsIt) {
    auto read = parse_index_file(PLAIN_INDEX);
    ASSERT_TRUE(read.ok()) << read.error().display();
    // An assertion that ends the test, because the checks below index nodes 2 and 3.
    ASSERT_EQ(read->nodes.size(), 4u);
    EXPECT_EQ(read->next_ino, 9u);
    EXPECT_EQ(read->nodes[2].name, "reunión ✓.txt");
    EXPECT_EQ(read->nodes[2].size, 18446744073709551615u);
    EXPECT_EQ(read->nodes[3].name, "a\"b\\c/d\né" "A");
    // The fourth node has no blob_id key, and an absent one reads as an empty text.
    EXPECT_EQ(read->nodes[3].blob_id, "");
    EXPECT_EQ(disagreement(PLAIN_INDEX), "");
}

// Each case is checked twice: parse_index_file must give the listed verdict, and the two readers
// must not disagree. The second check alone would pass if both readers made the same mistake,
// which is why the verdict is written out.
TEST(IndexReaderAgreement, EdgeCasesAgreeWithTheStrictReader) {
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    };
    // Wraps the fields of a single node in an otherwise valid index, so a rejection can be blamed
    // on those fields.
    const auto node = [](const std::string& fields) { return R"({"next_ino":2,"nodes":[{)" + fields + "}]}"; };
    // Stops right after the name key, so a case must begin with the name's value and may add
    // further fields. Appending "x","size":01 gives a node whose one fault is the leading zero.
    const std::string base = R"("ino":2,"parent":1,"is_dir":false,"name":)";
    // Texts with a NUL are joined from std::string parts, since converting a plain literal would
    // stop at the first NUL. The literal with \x7f is split before the b because a hex escape
    // takes every hex digit that follows it. The number rows sit on the limit:
    // 18446744073709551615 is 2^64-1 and passes, one more must be refused and not wrap to 0.
    const std::vector<Case> cases = {
        {"empty node list", R"({"next_ino":2,"nodes":[]})", true},
        {"keys in any order, spaces everywhere", " \n{ \"nodes\" :\t[ ] ,\r\"next_ino\" : 0 } \n", true},
        {"largest 64-bit number", node(base + R"("x","size":18446744073709551615)"), true},
        {"one past the largest", node(base + R"("x","size":18446744073709551616)"), false},
        {"negative zero", node(base + R"("x","size":-0)"), false},
        {"leading zero", node(base + R"("x","size":01)"), false},
        {"fraction", node(base + R"("x","size":1.0)"), false},
        {"exponent", node(base + R"("x","size":1e2)"), false},
        {"number glued to a word", node(base + R"("x","size":12x)"), false},
        {"surrogate pair escape", node(base + R"("\ud83d\ude00")"), true},
        {"lone surrogate escape", node(base + R"("\ud83d")"), false},
        {"high surrogate before a letter", node(base + R"("\ud83d\u0041")"), false},
        {"low surrogate alone", node(base + R"("\ude00")"), false},
        {"escaped key", node(R"("ino":2,"parent":1,"is_dir":false,"n\u0061me":"x")"), true},
        {"escaped key, repeated", node(base + R"("x","n\u0061me":"y")"), false},
        {"NUL after the value", std::string(R"({"next_ino":2,"nodes":[]})") + '\0' + " not json }{", false},
        {"NUL before the value", std::string(1, '\0') + R"({"next_ino":2,"nodes":[]})", false},
        {"NUL inside a name", node(base + std::string("\"a") + '\0' + "b\""), false},
        {"NUL between keys", std::string(R"({"next_ino":2,)") + '\0' + R"("nodes":[]})", false},
        {"unknown key nested 100,000 deep",
         node(base + R"("x","extra":)" + std::string(100000, '[') + std::string(100000, ']')), true},
        {"unknown escape", node(base + R"("\x41")"), false},
        {"short unicode escape", node(base + R"("\u00e")"), false},
        {"control character", node(base + "\"a\tb\""), false},
        {"delete character", node(base + "\"a\x7f" "b\""), true},
        {"overlong two-byte form", node(base + "\"\xc0\x80\""), false},
        {"overlong three-byte form", node(base + "\"\xe0\x80\x80\""), false},
        {"encoded surrogate", node(base + "\"\xed\xa0\x80\""), false},
        {"above U+10FFFF", node(base + "\"\xf4\x90\x80\x80\""), false},
        {"four-byte character", node(base + "\"\xf0\x9f\x93\x84\""), true},
        {"cut sequence", node(base + "\"\xc3\""), false},
        {"repeated key", node(base + R"("x","name":"y")"), false},
        {"unknown key skipped", node(base + R"("x","mode":{"a":[1,2]})"), true},
        {"null optional field", node(base + R"("x","blob_id":null)"), false},
        {"missing name", node(R"("ino":2,"parent":1,"is_dir":false)"), false},
        {"boolean as number", node(R"("ino":2,"parent":1,"name":"x","is_dir":0)"), false},
        {"node as an array", R"({"next_ino":2,"nodes":[[2,1,"x",false]]})", true},
        {"trailing comma", node(base + R"("x",)"), false},
        {"text after the value", R"({"next_ino":2,"nodes":[]} x)", false},
        {"byte-order mark", "\xef\xbb\xbf" R"({"next_ino":2,"nodes":[]})", false},
        {"repeated root key", R"({"next_ino":2,"nodes":[],"next_ino":3})", false},
        {"missing next_ino", R"({"nodes":[]})", false},
        {"true spelled wrong", node(R"("ino":2,"parent":1,"name":"x","is_dir":tru)"), false},
    };
    for (const Case& c : cases) {
        auto read = parse_index_file(c.text);
        // Failures name the case and do not print its text, which may hold a NUL or 200,000
        // brackets. The error is read only when there is one.
        EXPECT_EQ(read.ok(), c.accepted) << c.what << (read.ok() ? "" : ": " + read.error().display());
        EXPECT_EQ(disagreement(c.text), "") << c.what;
    }
}

TEST(IndexReaderAgreement, EveryOneByteChangeOfAPlainIndexAgrees) {
    // Every position replaced by each byte that matters to a JSON reader, dropped, or doubled.
    const std::string interesting = std::string("\"\\{}[],:01-.e aun/") + '\0' + "\x1f\x7f\x80\xc3\xa9\xed\xf4\xff";
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < PLAIN_INDEX.size(); ++i) {
        for (char b : interesting) {
            // Starts again from the unchanged text, so each result differs from it in at most one
            // byte. Some replacements equal the byte already there and simply repeat the original.
            std::string t = PLAIN_INDEX;
            t[i] = b;
            texts.push_back(std::move(t));
        }
        texts.push_back(std::string(PLAIN_INDEX).erase(i, 1));
        // With 27 replacement bytes, the dropped byte and the doubled one, each position adds 29
        // texts.
        texts.push_back(std::string(PLAIN_INDEX).insert(i, 1, PLAIN_INDEX[i]));
    }
    int failures = 0;
    for (const std::string& t : texts) {
        // Only agreement is asked for, not a verdict, since some changes leave a valid index, such
        // as another digit in mtime.
        const std::string why = disagreement(t);
        // The order of the two conditions matters: the counter goes up only for a real
        // disagreement. All of them are counted but only the first five are printed, which keeps
        // the output readable when one fault breaks thousands of texts.
        if (!why.empty() && ++failures <= 5) ADD_FAILURE() << why << "\n  text: " << t;
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace bvd
