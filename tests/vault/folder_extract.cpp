// stream_node and extract_node: a file of many chunks reaches the writer chunk by chunk with the
// full content, the requested size cuts it, errors match read_node, extraction to a path appears
// only complete, and its error says whether the file or the destination failed.
#include "bvd/vault.h"
#include "support/folder_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <limits>

namespace bvd {
namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using fixtures::bytes_of;
using fixtures::TempDir;

// Runs stream_node and extract_node over stores built on disk in a temporary folder, mostly with
// one file of 4,096 chunks. The streaming tests pass a ByteWriter that compares bytes as they
// arrive or fails past a budget. The extraction tests pass a destination path, then check the file
// found there, or the error and the side it names. ManyChunks opens the vault before a test
// damages the blob, so the damage is met only when the content is read.
constexpr std::uint64_t NO_LIMIT = std::numeric_limits<std::uint64_t>::max();

// Keeps nothing: counts, and compares every byte against the expected content as it arrives.
class CountingWriter final : public ByteWriter {
public:
    // Keeps a reference, so `expected` must outlive the writer; the tests pass the content of a
    // store declared before it.
    explicit CountingWriter(const Bytes& expected) : expected_(expected) {}

    Result<void, VaultError> write(std::span<const std::uint8_t> bytes) override {
        for (std::uint8_t b : bytes) {
            // `total` is also the index of the next expected byte. The range check comes first, so
            // a byte past the expected end counts as a mismatch instead of being read out of
            // bounds.
            if (total >= expected_.size() || expected_[total] != b) ++mismatches;
            ++total;
        }
        ++writes;
        largest_write = std::max(largest_write, bytes.size());
        return {};
    }
    Result<void, VaultError> flush() override {
        ++flushes;
        return {};
    }

    std::uint64_t total = 0;
    std::uint64_t mismatches = 0;
    std::size_t writes = 0;
    std::size_t largest_write = 0;
    std::size_t flushes = 0;

private:
    const Bytes& expected_;
};

// Fails once more than `budget` bytes were offered, like a full disk.
class FullDiskWriter final : public ByteWriter {
public:
    explicit FullDiskWriter(std::size_t budget) : budget_(budget) {}
    Result<void, VaultError> write(std::span<const std::uint8_t> bytes) override {
        // A write that does not fit is refused whole and leaves the budget as it was. Checking
        // first also keeps the unsigned subtraction below from wrapping.
        if (bytes.size() > budget_) return fail(VaultError::io("No space left on device"));
        budget_ -= bytes.size();
        return {};
    }
    Result<void, VaultError> flush() override { return {}; }

private:
    std::size_t budget_;
};

constexpr std::uint64_t BIG = 2;
constexpr std::size_t PIECE = 1024;
constexpr std::size_t CHUNKS = 4096;

struct ManyChunks {
    TempDir tmp;
    test::FolderRecipe recipe;
    KeyBytes key{};
    // 1,024 * 4,096 - 17 = 4,194,287 bytes, which leaves 1,007 for the last chunk.
    Bytes content = fixtures::pattern(PIECE * CHUNKS - 17, 9);  // the last of 4,096 chunks is short
    // Declared after `tmp`, so it is destroyed before the folder it was opened from.
    Vault vault;

    // `recorded` becomes the size in the index and need not match the content, so a test can
    // record less (1,500) or far more (2^40) than the blob holds. ASSERT_* cannot be used in a
    // constructor, so a failed open is reported by EXPECT_TRUE and `vault` stays empty.
    explicit ManyChunks(std::uint64_t recorded) {
        auto big = test::file_node(BIG, 1, "grande.bin", content);
        big.piece = PIECE;
        big.size = recorded;
        recipe.nodes = {big, test::folder_node(3, 1, "docs")};
        key = test::write_folder(tmp.path(), recipe);
        auto opened = open_vault(tmp.path(), bytes_of(recipe.passphrase));
        EXPECT_TRUE(opened.ok());
        if (opened.ok()) vault = std::move(*opened);
    }
    fs::path blob() const { return tmp / "blobs" / "b2"; }
};

TEST(FolderStream, ManyChunksReachTheWriterOneChunkAtATime) {
    // A recorded size past the 4,294,967,295-byte cap of a single read_node: streaming has no cap.
    ManyChunks store(std::uint64_t{1} << 40);
    CountingWriter out(store.content);
    // Asks for 2^40 bytes of a file that holds 4,194,287: the stream ends with the content, and
    // that is no error.
    auto streamed = stream_node(store.vault, BIG, std::uint64_t{1} << 40, out);
    ASSERT_TRUE(streamed.ok()) << streamed.error().display();
    EXPECT_EQ(out.total, store.content.size());
    EXPECT_EQ(out.mismatches, 0u);
    // An exact count, because the size limit below would also pass if chunks were split into
    // smaller writes.
    EXPECT_EQ(out.writes, CHUNKS);
    EXPECT_LE(out.largest_write, PIECE);
    EXPECT_EQ(out.flushes, 1u);
    EXPECT_TRUE(store.vault.open_files.empty());
}

TEST(FolderStream, RequestedSizeCutsTheOutputButTheWholeStreamIsVerified) {
    ManyChunks store(1500);
    CountingWriter out(store.content);
    ASSERT_TRUE(stream_node(store.vault, BIG, 1500, out).ok());
    // The cut falls inside a chunk: all 1,024 bytes of the first and 476 of the second.
    EXPECT_EQ(out.total, 1500u);
    EXPECT_EQ(out.mismatches, 0u);
    EXPECT_EQ(out.flushes, 1u);

    // Damage in the very last chunk, far past the requested bytes: still a failure, as for read_node.
    auto bytes = fixtures::read_file(store.blob());
    // The vault is already open, so only reading the blob's chunks can notice this flipped bit.
    bytes[bytes.size() - 3] ^= 0x01;
    fixtures::write_file(store.blob(), bytes);
    CountingWriter cut(store.content);
    auto streamed = stream_node(store.vault, BIG, 1500, cut);
    ASSERT_FALSE(streamed.ok());
    EXPECT_EQ(streamed.error().kind, FsErrorKind::AuthFailed);
    auto read = read_node(store.vault, BIG, 1500, NO_LIMIT);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().display(), streamed.error().display());
}

TEST(FolderStream, AWriterFailureIsReturnedAsAnIoError) {
    ManyChunks store(NO_LIMIT);
    // Ten whole chunks fit and leave 5 bytes of budget, so the eleventh write fails, well after
    // output has begun.
    FullDiskWriter full(10 * PIECE + 5);
    auto streamed = stream_node(store.vault, BIG, NO_LIMIT, full);
    ASSERT_FALSE(streamed.ok());
    // Inner holds the writer's own VaultError, which is why the text keeps its "io error: "
    // prefix.
    EXPECT_EQ(streamed.error().kind, FsErrorKind::Inner);
    EXPECT_EQ(streamed.error().display(), "io error: No space left on device");
}

TEST(FolderExtract, WritesTheCompleteFile) {
    ManyChunks store(NO_LIMIT);
    const fs::path out = store.tmp / "out.bin";
    auto done = extract_node(store.vault, BIG, NO_LIMIT, out);
    ASSERT_TRUE(done.ok()) << done.error().display();
    EXPECT_EQ(fixtures::read_file(out), store.content);
}

TEST(FolderExtract, AFailureLeavesTheDestinationAsItWas) {
    struct Case {
        const char* what;
        std::uint64_t ino;
        bool damage_blob;
        std::string error;
        FailedSide side;
    };
    const std::vector<Case> cases = {
        {"damaged last chunk", BIG, true, "authentication failed: wrong passphrase or corrupted vault",
         FailedSide::Source},
        {"a folder", 3, false, "is a directory", FailedSide::Source},
        {"an unknown ino", 77, false, "no such file or directory", FailedSide::Source},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new store for each case, since a damaged blob would make the later cases fail for the
        // wrong reason.
        ManyChunks store(NO_LIMIT);
        if (c.damage_blob) {
            auto bytes = fixtures::read_file(store.blob());
            // The last byte belongs to the last chunk, so the failure comes when all the chunks
            // before it have been read.
            bytes[bytes.size() - 1] ^= 0x80;
            fixtures::write_file(store.blob(), bytes);
        }
        TempDir dest;
        fixtures::write_file(dest / "keep.txt", bytes_of("earlier content"));

        auto done = extract_node(store.vault, c.ino, NO_LIMIT, dest / "keep.txt");
        ASSERT_FALSE(done.ok());
        EXPECT_EQ(done.error().display(), c.error);
        EXPECT_EQ(done.error().side, c.side);
        EXPECT_EQ(fixtures::read_file(dest / "keep.txt"), bytes_of("earlier content"));
        EXPECT_EQ(dest.entries(), std::vector<std::string>{"keep.txt"});  // no temporary left behind
    }
}

TEST(FolderExtract, AnEmptyFileAndAMissingDestinationFolder) {
    TempDir tmp;
    test::FolderRecipe recipe;
    auto empty = test::file_node(2, 1, "vacio.txt", {});
    // No blob is asked for: a file of size 0 must still extract and leave an empty file.
    empty.write_blob = false;
    recipe.nodes = {empty};
    test::write_folder(tmp.path(), recipe);
    auto vault = open_vault(tmp.path(), bytes_of(recipe.passphrase));
    ASSERT_TRUE(vault.ok());

    ASSERT_TRUE(extract_node(*vault, 2, 0, tmp / "out.txt").ok());
    EXPECT_TRUE(fs::exists(tmp / "out.txt"));
    EXPECT_TRUE(fixtures::read_file(tmp / "out.txt").empty());

    auto nowhere = extract_node(*vault, 2, 0, tmp / "no-such-folder" / "out.txt");
    ASSERT_FALSE(nowhere.ok());
    // Only the ten characters of the prefix are compared; the system's text for the errno follows
    // them.
    EXPECT_EQ(nowhere.error().display().substr(0, 10), "io error: ");
    EXPECT_EQ(nowhere.error().side, FailedSide::Destination);
}

// Every way the output can fail is the destination's, with the writer's own error inside (what a
// screen quotes after "could not save"); the file itself read fine.
TEST(FolderExtract, AnOutputFailureIsTheDestinationsWithTheWritersError) {
    // One store serves all the cases, because what fails is the output and the source stays as it
    // was.
    ManyChunks store(NO_LIMIT);
    TempDir dest;
    fixtures::write_file(dest / "taken.txt", bytes_of("earlier content"));
    struct Case {
        const char* what;
        fs::path destination;
        Replace replace;
        FsErrorKind kind;
        std::string display;
        int os_errno;
        Refusal refusal;
    };
    // The kind decides what is left of the writer's error. Inner keeps it whole, with errno and
    // prefix; Io keeps the refusal and shows the text without the prefix; AlreadyExists is a kind
    // of its own, so its errno is 0 and its refusal None although a name was taken.
    const std::vector<Case> cases = {
        {"a full disk", "/dev/full", Replace::Allowed, FsErrorKind::Inner,
         VaultError::io_errno(ENOSPC).display(), ENOSPC, Refusal::None},
        {"a missing folder", dest / "missing" / "out.bin", Replace::Allowed, FsErrorKind::Inner,
         VaultError::io_errno(ENOENT).display(), ENOENT, Refusal::None},
        {"a folder in the way", dest.path(), Replace::Allowed, FsErrorKind::Inner,
         VaultError::io_errno(EISDIR).display(), EISDIR, Refusal::None},
        {"a name already taken", dest / "taken.txt", Replace::Never, FsErrorKind::AlreadyExists, "already exists", 0,
         Refusal::None},
        {"a file of the store", store.tmp / "index", Replace::Allowed, FsErrorKind::Io, OUTPUT_IN_STORE_TEXT, 0,
         Refusal::OutputInStore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Not every system has /dev/full; without it only this case is skipped.
        if (c.destination == "/dev/full" && !fs::exists("/dev/full")) continue;
        auto done = extract_node(store.vault, BIG, NO_LIMIT, c.destination, c.replace);
        ASSERT_FALSE(done.ok());
        EXPECT_EQ(done.error().side, FailedSide::Destination);
        EXPECT_EQ(done.error().error.kind, c.kind);
        EXPECT_EQ(done.error().display(), c.display);
        EXPECT_EQ(os_errno_of(done.error().error), c.os_errno);
        EXPECT_EQ(refusal_of(done.error().error), c.refusal);
    }
    EXPECT_EQ(fixtures::read_file(dest / "taken.txt"), bytes_of("earlier content"));
}

}  // namespace
}  // namespace bvd
