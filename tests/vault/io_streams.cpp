// PrefixWriter: exactly the first `limit` bytes reach the writer behind it, however the writes are
// cut, and that writer's failures and flushes pass through.
#include "bvd/vault.h"
#include "support/fixture_writer.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace bvd {
namespace {

using fixtures::Bytes;
using fixtures::pattern;

TEST(PrefixWriter, KeepsExactlyTheFirstBytesAcrossWrites) {
    const Bytes data = pattern(100, 4);
    struct Case {
        std::uint64_t limit;
        std::vector<std::size_t> writes;  // sizes of the successive writes, summing to 100
    };
    const Case cases[] = {
        {0, {100}},  {0, {40, 60}},      {1, {100}},         {39, {40, 60}},      {40, {40, 60}},
        {41, {40, 60}}, {99, {1, 98, 1}}, {100, {50, 0, 50}}, {1000, {30, 30, 40}}, {~0ull, {100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << ", " << c.writes.size() << " writes");
        MemoryWriter kept;
        PrefixWriter prefix(kept, c.limit);
        std::size_t at = 0;
        for (const std::size_t size : c.writes) {
            ASSERT_TRUE(prefix.write(std::span(data).subspan(at, size)).ok());
            at += size;
        }
        const std::size_t expected = static_cast<std::size_t>(std::min<std::uint64_t>(c.limit, data.size()));
        EXPECT_EQ(kept.bytes, Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(expected)));
    }
}

// Fails every write and flush, counting them.
class BrokenWriter final : public ByteWriter {
public:
    Result<void, VaultError> write(std::span<const std::uint8_t>) override {
        ++writes;
        return fail(VaultError::io_errno(ENOSPC));
    }
    Result<void, VaultError> flush() override {
        ++flushes;
        return fail(VaultError::io_errno(EIO));
    }
    int writes = 0;
    int flushes = 0;
};

TEST(PrefixWriter, PassesFailuresAndFlushesThroughAndNothingPastTheLimit) {
    BrokenWriter broken;
    PrefixWriter prefix(broken, 10);
    auto first = prefix.write(pattern(10));
    ASSERT_FALSE(first.ok());
    EXPECT_EQ(first.error().display(), VaultError::io_errno(ENOSPC).display());
    EXPECT_TRUE(prefix.write(pattern(5)).ok());  // past the limit: swallowed, the writer never sees it
    EXPECT_EQ(broken.writes, 1);
    auto flushed = prefix.flush();
    ASSERT_FALSE(flushed.ok());
    EXPECT_EQ(flushed.error().display(), VaultError::io_errno(EIO).display());
    EXPECT_EQ(broken.flushes, 1);
}

}  // namespace
}  // namespace bvd
