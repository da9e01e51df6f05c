// Strict RFC 4648 Base64: only the canonical padded standard-alphabet text of a byte string decodes.
#include "bvd/vault.h"

#include <gtest/gtest.h>

namespace bvd {
namespace {

// The bytes are a std::string, not a C string, so that the three zero bytes decoded from "AAAA"
// keep their length in the comparison.
struct Good {
    const char* text;
    std::string bytes;
};

TEST(Base64Decode, DecodesCanonicalText) {
    const Good cases[] = {
        {"", ""}, {"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9v", "foo"}, {"Zm9vYg==", "foob"}, {"Zm9vYmFy", "foobar"},
        {"+/+/", "\xfb\xff\xbf"}, {"AAAA", std::string(3, '\0')},
    };
    // "+/+/" covers the last two symbols of the alphabet: 62, 63, 62, 63 in six bits each regroup
    // to fb ff bf.
    for (const auto& c : cases) {
        auto out = base64_decode(c.text);
        ASSERT_TRUE(out.ok()) << c.text << ": " << out.error();
        EXPECT_EQ(std::string(out->begin(), out->end()), c.bytes) << c.text;
    }
}

struct Bad {
    const char* text;
    const char* error;
};

TEST(Base64Decode, RejectsEverythingElseWithAPlainText) {
    // The length is judged before the symbols: "Zm 9v" has five characters and is refused for
    // that, while "Zm 9" has four and gets as far as its space. In "Zh==" the h is 100001; its top
    // two bits finish the f, and the 0001 left over should be zero.
    const Bad cases[] = {
        {"Zg", "invalid length"},                            // padding left out
        {"Zm9vY", "invalid length"},
        {"Zh==", "invalid last symbol at offset 1"},          // trailing bits not zero
        {"Zm9=", "invalid last symbol at offset 2"},
        {"Z===", "invalid padding"},
        {"====", "invalid padding"},
        {"Zg=a", "invalid padding"},
        {"Zg==Zg==", "invalid padding"},                      // padding in the middle
        {"Zm 9v", "invalid length"},
        {"Zm 9", "invalid symbol ` ` at offset 2"},
        {"Zm9v\n\n\n\n", "invalid symbol `\\x0a` at offset 4"},
        {"-_-_", "invalid symbol `-` at offset 0"},           // URL-safe alphabet
    };
    for (const auto& c : cases) {
        auto out = base64_decode(c.text);
        ASSERT_FALSE(out.ok()) << c.text;
        EXPECT_EQ(out.error(), c.error) << c.text;
    }
}

}  // namespace
}  // namespace bvd
