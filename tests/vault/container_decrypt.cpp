// open_container: header, unlock and nonce prefix in that order, each step's own error, and the
// reader left at the first chunk so that the stream reads on from there.
#include "bvd/vault.h"
#include "support/fixture_writer.h"

#include <gtest/gtest.h>

namespace bvd {
namespace {

using namespace fixtures;

constexpr NoncePrefix PREFIX = {1, 2, 3, 4, 5, 6, 7, 8};

Bytes passphrase_bytes(std::string_view text) { return bytes_of(text); }

TEST(OpenContainer, UnlocksAndLeavesTheReaderAtTheStream) {
    const KeyBytes key = test_key(3);
    // Longer than one chunk can hold, so reading on from the header has to cross a chunk boundary.
    const Bytes plaintext = pattern(CHUNK_PLAINTEXT_MAX + 17, 9);
    // A recovery slot first: only passphrase slots are tried, in order, whatever precedes them.
    const std::vector<KeySlot> slots = {passphrase_slot(test_key(4), "pw", CHEAP_KDF, 16, SlotKind::Recovery),
                                        passphrase_slot(key, "pw")};
    const Bytes bytes =
        container(file_header_json(slots, base64(PREFIX), "nota.txt", "exp-1"), chunk_stream(key, PREFIX, plaintext));
    MemoryReader reader(bytes);

    auto opened = open_container(reader, passphrase_bytes("pw"));
    ASSERT_TRUE(opened.ok()) << opened.error().display();
    EXPECT_EQ(opened->header.original_name, "nota.txt");
    EXPECT_EQ(opened->header.export_id, std::optional<std::string>("exp-1"));
    EXPECT_EQ(opened->header.slots.size(), 2u);
    EXPECT_TRUE(std::equal(key.begin(), key.end(), opened->key.bytes().begin()));
    EXPECT_EQ(opened->prefix, PREFIX);

    std::vector<std::uint8_t> out;
    // The same reader is used again with no repositioning. This works only if open_container
    // stopped exactly at the first chunk.
    auto streamed = decrypt_stream_to_memory(opened->key, opened->prefix, reader, out);
    ASSERT_TRUE(streamed.ok()) << streamed.error().display();
    EXPECT_EQ(out, plaintext);
}

// A damaged container can be wrong in more than one way, so these cases also fix which error wins.
TEST(OpenContainer, EachStepFailsWithItsOwnError) {
    const KeyBytes key = test_key(5);
    const Bytes stream = chunk_stream(key, PREFIX, bytes_of("x"));
    const std::vector<KeySlot> slots = {passphrase_slot(key, "pw")};
    // The sound container: the first 20 bytes of it serve as the cut header, and all of it is used
    // with the wrong passphrase.
    const Bytes whole = container(file_header_json(slots, base64(PREFIX), "a"), stream);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* passphrase;
        std::string display;
    };
    // "AAAA" is valid Base64 for three bytes, so it gets past decoding and fails on its size, as a
    // prefix needs eight. "AAAAAAAAAA!=" has a valid length but a bad symbol, so decoding itself
    // fails, and the expected text is taken from base64_decode to keep the two in step. A
    // container with no passphrase slot gives the same message as a wrong passphrase.
    const Case cases[] = {
        {"not a container", bytes_of("PK\3\4 a zip"), "pw", "bad container format: not a Brimvolder container"},
        {"header cut", Bytes(whole.begin(), whole.begin() + 20), "pw", "io error: unexpected end of file"},
        {"wrong passphrase", whole, "other",
         "authentication failed: wrong passphrase or corrupted data"},
        {"no passphrase slot", container(file_header_json({}, base64(PREFIX), "a"), stream), "pw",
         "authentication failed: wrong passphrase or corrupted data"},
        // The key is unlocked before the prefix is looked at: a wrong passphrase says so first.
        {"wrong passphrase and a bad prefix", container(file_header_json(slots, "AAAA", "a"), stream), "other",
         "authentication failed: wrong passphrase or corrupted data"},
        {"prefix of 3 bytes", container(file_header_json(slots, "AAAA", "a"), stream), "pw",
         "bad container format: invalid nonce prefix"},
        {"prefix not Base64", container(file_header_json(slots, "AAAAAAAAAA!=", "a"), stream), "pw",
         "decode error: " + base64_decode("AAAAAAAAAA!=").error()},
    };
    for (const Case& c : cases) {
        // Adds the case's name to a failure in this turn of the loop.
        SCOPED_TRACE(c.name);
        MemoryReader reader(c.bytes);
        auto opened = open_container(reader, passphrase_bytes(c.passphrase));
        ASSERT_FALSE(opened.ok());
        // The whole text is compared, so the kind of error in front counts as much as the detail.
        EXPECT_EQ(opened.error().display(), c.display);
    }
}

}  // namespace
}  // namespace bvd
