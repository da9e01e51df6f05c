// The chunk stream on its own: round trips over chunk-boundary sizes, and one case per way a
// stream can be damaged, for both the memory and the writer loop.
#include "bvd/vault.h"
#include "support/fixture_writer.h"

#include <gtest/gtest.h>

namespace bvd {
namespace {

using namespace fixtures;

// Shared by the tests below. Decryption is given the same key and prefix that built the stream,
// except where a case uses another key on purpose.
const KeyBytes KEY = test_key(9);
const NoncePrefix PREFIX = {9, 8, 7, 6, 5, 4, 3, 2};
constexpr std::size_t CHUNK = CHUNK_PLAINTEXT_MAX;

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The plaintext is kept on failure too, so a test can see how much was handed out before the
// error. consumed is the reader's position at the end.
struct Decrypted {
    Result<void, VaultError> result;
    Bytes plaintext;
    std::size_t consumed = 0;
};

// The same bytes behind a reader that cannot lend them, as a file is read: every body is copied.
class CopyingReader final : public ByteReader {
public:
    explicit CopyingReader(const Bytes& bytes) : inner_(bytes) {}
    // Only read is passed on. MemoryReader can also lend a view of its bytes, and leaving that out
    // is what forces the copying path.
    Result<std::size_t, VaultError> read(std::span<std::uint8_t> out) override { return inner_.read(out); }
    std::size_t position() const { return inner_.position(); }

private:
    MemoryReader inner_;
};

template <class Reader>
Decrypted to_memory_through(const Bytes& stream) {
    Reader reader(stream);
    Bytes out;
    // The reader is given the caller's stream, which stays alive for the whole call. Its position
    // is taken after decryption has returned.
    auto r = decrypt_stream_to_memory(DataKey(KEY), PREFIX, reader, out);
    return {std::move(r), std::move(out), reader.position()};
}

Decrypted to_memory(const Bytes& stream) { return to_memory_through<MemoryReader>(stream); }

// Collects what is written and counts flushes, which tells a stream that finished from one that
// broke off. With fail_writes set, a write fails as a full disk would and stores nothing.
class CountingWriter final : public ByteWriter {
public:
    Result<void, VaultError> write(std::span<const std::uint8_t> b) override {
        if (fail_writes) return fail(VaultError::io_errno(ENOSPC));
        bytes.insert(bytes.end(), b.begin(), b.end());
        return {};
    }
    Result<void, VaultError> flush() override {
        ++flushes;
        return {};
    }
    Bytes bytes;
    int flushes = 0;
    bool fail_writes = false;
};

TEST(ChunkStream, RoundTripsAcrossChunkBoundaries) {
    // Zero bytes must still make a valid stream, and the sizes around CHUNK catch an error of one
    // at the boundary. The last size runs over two full chunks and seven bytes more.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, CHUNK - 1, CHUNK, CHUNK + 1, 2 * CHUNK + 7}) {
        const Bytes plain = pattern(size, static_cast<std::uint8_t>(size));
        const Bytes stream = chunk_stream(KEY, PREFIX, plain);
        // Both readers must give the same result, whether bodies are lent or copied.
        for (const auto& mem : {to_memory(stream), to_memory_through<CopyingReader>(stream)}) {
            ASSERT_TRUE(mem.result.ok()) << size << ": " << mem.result.error().display();
            EXPECT_EQ(mem.plaintext, plain) << size;
        }

        MemoryReader reader(stream);
        CountingWriter writer;
        auto r = decrypt_stream_to_writer(DataKey(KEY), PREFIX, reader, writer);
        ASSERT_TRUE(r.ok()) << size << ": " << r.error().display();
        EXPECT_EQ(writer.bytes, plain) << size;
        // One flush for the whole stream, not one per chunk, and one even when the plaintext is
        // empty.
        EXPECT_EQ(writer.flushes, 1) << size;
    }
}

TEST(ChunkStream, AcceptsAnyChunkLengthsWithinTheLimit) {
    const Bytes plain = pattern(CHUNK + 100);
    // A chunk of the largest size may itself be the final one; no empty chunk has to follow it.
    const Bytes one_full_final = chunk(KEY, PREFIX, 0, true, std::span(plain).first(CHUNK));
    EXPECT_EQ(to_memory(one_full_final).plaintext, Bytes(plain.begin(), plain.begin() + CHUNK));
    // Chunks of 333 bytes show that a chunk before the final one need not be full.
    const Bytes odd = chunk_stream(KEY, PREFIX, plain, 333);
    EXPECT_EQ(to_memory(odd).plaintext, plain);
}

TEST(ChunkStream, IgnoresAndNeverReadsBytesAfterTheFinalChunk) {
    const Bytes stream = chunk_stream(KEY, PREFIX, bytes_of("hola"));
    const auto r = to_memory(concat({stream, bytes_of("garbage after the end")}));
    ASSERT_TRUE(r.result.ok());
    EXPECT_EQ(r.plaintext, bytes_of("hola"));
    // The position stops right at the end of the final chunk, so a caller can tell where the
    // stream ended.
    EXPECT_EQ(r.consumed, stream.size());
}

TEST(ChunkStream, ReportsEveryKindOfDamage) {
    const Bytes a = pattern(100, 1), b = pattern(100, 2);
    const Bytes c0 = chunk(KEY, PREFIX, 0, false, a);
    const Bytes c1_final = chunk(KEY, PREFIX, 1, true, b);
    const Bytes c1_more = chunk(KEY, PREFIX, 1, false, b);
    const std::string auth = "authentication failed: wrong passphrase or corrupted data";
    // Builds a raw chunk with no encryption: one flag byte, the length as four bytes with the
    // highest first, then filler. len and body are separate so that a header can promise more than
    // follows.
    auto with_length = [](std::uint8_t flag, std::uint32_t len, std::size_t body) {
        Bytes out = {flag, static_cast<std::uint8_t>(len >> 24), static_cast<std::uint8_t>(len >> 16),
                     static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len)};
        out.resize(out.size() + body, 0x55);
        return out;
    };
    // The body was sealed with flag 0. Changing the flag alone must break authentication, or a
    // stream could be cut short and its last remaining chunk passed off as final.
    Bytes reflagged = c0;
    reflagged[0] = 1;
    Bytes flipped = concat({c0, c1_final});
    // Skips the first chunk and the five header bytes of the second, and lands on the eleventh
    // byte of its body. The first chunk is intact, so its 100 bytes still come out.
    flipped[c0.size() + 5 + 10] ^= 0x80;
    Bytes other_key_stream = chunk_stream(test_key(10), PREFIX, a);

    struct Case {
        const char* name;
        Bytes stream;
        std::string display;
        std::size_t delivered;  // plaintext bytes handed out before the failure
    };
    // The chunk's index is part of what is authenticated: with chunk 1 in first place nothing is
    // delivered, and with chunk 2 in second place only the first 100 bytes are. Without a final
    // chunk both chunks are good, so 200 bytes are out before the missing end is noticed. Lengths
    // 0 and 15 pass the range check and fail as authentication errors.
    const Case cases[] = {
        {"empty stream", {}, "bad container format: stream ended before final chunk", 0},
        {"no final chunk", concat({c0, c1_more}), "bad container format: stream ended before final chunk", 200},
        {"flag 0 re-flagged to 1", reflagged, auth, 0},
        {"chunks swapped", concat({chunk(KEY, PREFIX, 1, false, b), chunk(KEY, PREFIX, 0, true, a)}), auth, 0},
        {"second chunk dropped", concat({chunk(KEY, PREFIX, 0, false, a), chunk(KEY, PREFIX, 2, true, b)}), auth, 100},
        {"flipped body byte", flipped, auth, 100},
        {"other key", other_key_stream, auth, 0},
        {"flag 2", with_length(2, 16, 16), "bad container format: invalid chunk flag", 0},
        {"flag 255", with_length(255, 16, 16), "bad container format: invalid chunk flag", 0},
        {"length cut", Bytes{1, 0, 0}, "bad container format: truncated chunk length", 0},
        {"length 65553", with_length(1, 65553, 0), "bad container format: chunk length out of range", 0},
        {"body cut", with_length(1, 100, 99), "bad container format: truncated chunk body", 0},
        {"length 0", with_length(1, 0, 0), auth, 0},
        {"length 15", with_length(1, 15, 15), auth, 0},
    };
    for (const auto& c : cases) {
        for (const auto& r : {to_memory(c.stream), to_memory_through<CopyingReader>(c.stream)}) {
            ASSERT_FALSE(r.result.ok()) << c.name;
            EXPECT_EQ(r.result.error().display(), c.display) << c.name;
            EXPECT_EQ(r.plaintext.size(), c.delivered) << c.name;
        }

        MemoryReader reader(c.stream);
        CountingWriter writer;
        auto w = decrypt_stream_to_writer(DataKey(KEY), PREFIX, reader, writer);
        ASSERT_FALSE(w.ok()) << c.name;
        EXPECT_EQ(w.error().display(), c.display) << c.name;
        EXPECT_EQ(writer.bytes.size(), c.delivered) << c.name;
        // No flush on failure, even when some plaintext has already been written.
        EXPECT_EQ(writer.flushes, 0) << c.name;
    }
}

TEST(MemoryReader, LendsExactlyTheBytesAskedForOrNothing) {
    const Bytes bytes = bytes_of("abcdef");
    MemoryReader reader(bytes);
    // Takes four of the six bytes. The refused request for three leaves the position at 4, so the
    // read that follows still finds both e and f.
    const auto first = reader.lend(4);
    EXPECT_EQ(Bytes(first.begin(), first.end()), bytes_of("abcd"));
    EXPECT_EQ(first.data(), bytes.data());  // a view, not a copy
    EXPECT_TRUE(reader.lend(3).empty());    // only two are left: nothing is consumed
    EXPECT_EQ(reader.position(), 4u);
    std::uint8_t rest[8] = {};
    // Unlike lend, read accepts a short result: eight bytes are asked for and two come back.
    EXPECT_EQ(reader.read(rest).value(), 2u);
    EXPECT_EQ(rest[1], 'f');
}

TEST(ChunkStream, RejectsAnOversizedLengthBeforeReadingTheBody) {
    // The length bytes 0, 1, 0, 0x11 make 65,536 + 17. The 70,000 bytes added behind them would be
    // enough for that body, so the length itself is the reason for the refusal.
    Bytes stream = {1, 0, 1, 0, 0x11};  // 65,553
    stream.resize(stream.size() + 70000, 0);
    const auto r = to_memory(stream);
    ASSERT_FALSE(r.result.ok());
    // Just the flag and the length were read.
    EXPECT_EQ(r.consumed, 5u);
}

TEST(ChunkStream, WriteErrorsAreIo) {
    const Bytes stream = chunk_stream(KEY, PREFIX, bytes_of("hola"));
    MemoryReader reader(stream);
    CountingWriter writer;
    // The stream is valid, so the error can only come from the writer, and its errno text must
    // reach the caller.
    writer.fail_writes = true;
    auto r = decrypt_stream_to_writer(DataKey(KEY), PREFIX, reader, writer);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), "io error: No space left on device");
}

}  // namespace
}  // namespace bvd
