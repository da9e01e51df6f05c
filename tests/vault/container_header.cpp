// The container preamble and header: every Format text, the end-of-file Io cases, and where the
// reader is left after a good header.
#include "bvd/vault.h"
#include "support/fixture_writer.h"

#include <gtest/gtest.h>

namespace bvd {
namespace {

using namespace fixtures;

// 66 bytes of JSON. The nonce prefix is twelve characters that decode to eight bytes, the size
// decode_nonce_prefix accepts.
const std::string HEADER = R"({"slots":[],"nonce_prefix_b64":"AAAAAAAAAAA=","original_name":"n"})";

// The version goes in as raw bytes in the order given, so a case can write it the wrong way round,
// and the length may disagree with what follows.
Bytes preamble(std::initializer_list<std::uint8_t> version, std::uint32_t length) {
    Bytes out = {'B', 'V', 'D', 'X'};
    out.insert(out.end(), version);
    // Big-endian: the highest byte goes out first and the cast drops all but the low eight bits.
    // 65537 becomes 0, 1, 0, 1.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(length >> shift));
    return out;
}

Bytes plus(Bytes a, std::string_view b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ReadFileHeader, RejectsBadPreambles) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string display;
    };
    // The rows also fix the order of the checks. Version 1 with length 5 and no header reports the
    // version, so that is judged before the header is read. Length 2^32-1 with nothing behind it
    // is a Format error and not an end of file, so the length is refused before that many bytes
    // are asked for. In "header cut" 66 of the promised 100 bytes are there. Version bytes {2, 0}
    // read big-endian give 2 * 256 = 512.
    const Case cases[] = {
        {"empty file", {}, "bad container format: not a Brimvolder container"},
        {"three bytes", bytes_of("BVD"), "bad container format: not a Brimvolder container"},
        {"wrong magic", plus(bytes_of("BVDY\0\2"), HEADER), "bad container format: not a Brimvolder container"},
        {"magic only", bytes_of("BVDX"), "io error: unexpected end of file"},
        {"one version byte", bytes_of("BVDX\0"), "io error: unexpected end of file"},
        {"length cut", bytes_of(std::string("BVDX\0\2\0\0", 8)), "io error: unexpected end of file"},
        {"header length 5, no header", preamble({0, 2}, 5), "io error: unexpected end of file"},
        {"header cut", plus(preamble({0, 2}, 100), HEADER), "io error: unexpected end of file"},
        {"version 1", preamble({0, 1}, 5), "bad container format: unsupported format version 1"},
        {"version 2 little-endian", preamble({2, 0}, 5), "bad container format: unsupported format version 512"},
        {"version 65535", preamble({0xFF, 0xFF}, 5), "bad container format: unsupported format version 65535"},
        {"header length 0", preamble({0, 2}, 0), "bad container format: invalid header length"},
        {"header length 65537", preamble({0, 2}, 65537), "bad container format: invalid header length"},
        {"header length 2^32-1", preamble({0, 2}, 0xFFFFFFFF), "bad container format: invalid header length"},
    };
    for (const auto& c : cases) {
        MemoryReader reader(c.bytes);
        auto h = read_file_header(reader);
        ASSERT_FALSE(h.ok()) << c.name;
        EXPECT_EQ(h.error().display(), c.display) << c.name;
    }
}

TEST(ReadFileHeader, LeavesTheReaderAtTheFirstChunkFlag) {
    // The two body bytes differ from each other and from the header's closing brace, so the next
    // byte read tells a reader that stopped short from one that went too far.
    const Bytes bytes = container(HEADER, Bytes{1, 0xAA});
    MemoryReader reader(bytes);
    auto h = read_file_header(reader);
    ASSERT_TRUE(h.ok()) << h.error().display();
    EXPECT_EQ(h->original_name, "n");
    std::uint8_t next = 0;
    ASSERT_EQ(*reader.read({&next, 1}), 1u);
    EXPECT_EQ(next, 1);
}

TEST(ReadFileHeader, AcceptsTheLargestHeader) {
    std::string header = HEADER;
    // 65536 is the last length accepted; 65537 is refused in RejectsBadPreambles.
    header.resize(65536, ' ');  // trailing whitespace is still one JSON value
    const Bytes bytes = container(header, {});
    MemoryReader reader(bytes);
    auto h = read_file_header(reader);
    ASSERT_TRUE(h.ok()) << h.error().display();
    // There is no body, so a reader at the end has consumed the padding spaces too, not just the
    // JSON value.
    EXPECT_EQ(reader.position(), bytes.size());
}

TEST(ReadFileHeader, HeaderJsonErrorsAreSerialization) {
    // The prefix "x" is not valid base64 either, yet the missing field is what gets reported: the
    // prefix text is not decoded ahead of that check.
    const Bytes bytes = container(R"({"slots":[],"nonce_prefix_b64":"x"})", {});
    MemoryReader reader(bytes);
    auto h = read_file_header(reader);
    ASSERT_FALSE(h.ok());
    EXPECT_EQ(h.error().display(), "serialization error: missing field `original_name`");
}

TEST(DecodeNoncePrefix, NeedsExactlyEightCanonicalBytes) {
    auto ok = decode_nonce_prefix("AQIDBAUGBwg=");
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(*ok, (NoncePrefix{1, 2, 3, 4, 5, 6, 7, 8}));

    // Two kinds of failure: text that decodes to the wrong number of bytes is a Format error, text
    // the base64 decoder itself refuses is a decode error. The nine-byte row has the same twelve
    // characters as a good prefix, so checking the text's length alone would let it through.
    const std::pair<const char*, const char*> bad[] = {
        {"AQIDBAUGBwgJ", "bad container format: invalid nonce prefix"},  // 12 characters, 9 bytes
        {"AQIDBAUGBw==", "bad container format: invalid nonce prefix"},  // 7 bytes
        {"", "bad container format: invalid nonce prefix"},
        {"AQIDBAUGBwg", "decode error: invalid length"},                 // padding left out
    };
    for (const auto& [text, display] : bad) {
        auto r = decode_nonce_prefix(text);
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.error().display(), display) << text;
    }
}

TEST(VaultErrorDisplay, UsesTheFixedTexts) {
    // The text after the prefix is the system's message for the errno value. The other kinds
    // append the caller's text, except auth_failed, which takes none.
    EXPECT_EQ(VaultError::io_errno(ENOENT).display(), "io error: No such file or directory");
    EXPECT_EQ(VaultError::auth_failed().display(), "authentication failed: wrong passphrase or corrupted data");
    EXPECT_EQ(VaultError::format("x").display(), "bad container format: x");
    EXPECT_EQ(VaultError::kdf("x").display(), "key derivation failed: x");
    EXPECT_EQ(VaultError::serialization("x").display(), "serialization error: x");
    EXPECT_EQ(VaultError::decode("x").display(), "decode error: x");
}

}  // namespace
}  // namespace bvd
