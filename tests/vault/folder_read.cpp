// read_node and stream_node: limits, size-0 files, damaged blobs followed by a good read, blob
// names that would leave R/"blobs", and the open-files table.
#include "bvd/vault.h"
#include "support/folder_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

namespace bvd {
namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using fixtures::bytes_of;
using fixtures::TempDir;

// Passed where a test wants no cap: nothing can exceed the largest 64-bit value, so the request or
// the content decides the length.
constexpr std::uint64_t NO_LIMIT = std::numeric_limits<std::uint64_t>::max();
const std::string AUTH = "authentication failed: wrong passphrase or corrupted vault";

// A store with a 1,000-byte file in chunks of 300 bytes, a healthy small file, a folder, and
// whatever extra nodes a test adds.
struct Store {
    // Members are destroyed in reverse order, so the vault goes before the temporary folder it
    // reads from.
    TempDir tmp;
    test::FolderRecipe recipe;
    // Filled by the constructor. Tests need it to build chunks that decrypt properly.
    KeyBytes key{};
    Vault vault;

    // Extra nodes count up from 10, clear of the fixed ones, so a test can add EXTRA and EXTRA + 1
    // without a clash.
    static constexpr std::uint64_t THOUSAND = 2, HEALTHY = 3, FOLDER = 4, EXTRA = 10;

    // Writes the store to disk but does not open it, which leaves room for a test to alter files
    // between construction and open().
    explicit Store(std::vector<test::FixtureNode> extra = {}) {
        auto thousand = test::file_node(THOUSAND, 1, "mil.bin", fixtures::pattern(1000, 1));
        // 1,000 bytes in pieces of 300 make four chunks, 300 + 300 + 300 + 100, so reads cross
        // chunk borders and end on a short one.
        thousand.piece = 300;
        recipe.nodes = {thousand, test::file_node(HEALTHY, 1, "sano.txt", bytes_of("healthy content")),
                      test::folder_node(FOLDER, 1, "docs")};
        recipe.nodes.insert(recipe.nodes.end(), extra.begin(), extra.end());
        key = test::write_folder(tmp.path(), recipe);
    }
    const fs::path& root() const { return tmp.path(); }
    // Separate from the constructor because a fatal assertion needs a function returning void. If
    // it fails, only open() returns: the test goes on with a default Vault and fails again further
    // down.
    void open() {
        auto opened = open_vault(root(), bytes_of(recipe.passphrase));
        ASSERT_TRUE(opened.ok()) << opened.error().display();
        vault = std::move(*opened);
    }
};

// `n` must not exceed the size, or the end iterator would pass the end of the vector; callers
// clamp it first or use known lengths.
Bytes first(const Bytes& bytes, std::size_t n) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)); }

TEST(FolderRead, ReadReturnsTheSmallestOfRequestedLimitAndContent) {
    Store store;
    store.open();
    const Bytes content = fixtures::pattern(1000, 1);
    struct Case {
        std::uint64_t requested, limit;
        std::size_t expected;
    };
    // Each expected length is min(requested, limit, 1000). For instance {5000, NO_LIMIT} gives
    // 1000, {1000, 100} gives 100 and {999, 1000} gives 999. A zero on either side is a successful
    // empty read, not an error.
    const std::vector<Case> cases = {
        {1000, NO_LIMIT, 1000}, {1000, 100, 100}, {0, NO_LIMIT, 0},    {1000, 0, 0},
        {10, NO_LIMIT, 10},     {5000, NO_LIMIT, 1000}, {NO_LIMIT, NO_LIMIT, 1000}, {999, 1000, 999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "requested " << c.requested << " limit " << c.limit);
        auto read = read_node(store.vault, Store::THOUSAND, c.requested, c.limit);
        ASSERT_TRUE(read.ok()) << read.error().display();
        EXPECT_EQ(*read, first(content, c.expected));
        // Checked in each round because all the cases share one vault: an entry left behind would
        // serve the next read from memory instead of from the blob.
        EXPECT_TRUE(store.vault.open_files.empty());

        MemoryWriter streamed;
        ASSERT_TRUE(stream_node(store.vault, Store::THOUSAND, c.requested, streamed).ok());
        // stream_node takes no limit, so the case {1000, 100} streams all 1,000 bytes although
        // read_node returned 100.
        EXPECT_EQ(streamed.bytes, first(content, std::min<std::uint64_t>(c.requested, 1000)));
    }
}

TEST(FolderRead, RecordedSizeOnlyCutsNeverPads) {
    auto small = test::file_node(Store::EXTRA, 1, "corto.txt", fixtures::pattern(500, 2));
    // Smaller than the 500 bytes in the blob, so the read must stop at 20 even though more content
    // follows.
    small.size = 20;
    auto huge = test::file_node(Store::EXTRA + 1, 1, "largo.txt", fixtures::pattern(500, 3));
    huge.size = std::uint64_t{1} << 63;  // far beyond any memory: must not be reserved up front
    Store store({small, huge});
    store.open();

    for (const auto& node : {small, huge}) {
        SCOPED_TRACE(node.name);
        // The recorded size is what gets passed as the requested length, which is how a false size
        // in the index would reach the read.
        const std::uint64_t recorded = *node.size;
        // Works out to min(20, 500) = 20 for the first file and min(2^63, 500) = 500 for the
        // second: no filler bytes and no error for the missing rest.
        const Bytes expected = first(node.content, std::min<std::uint64_t>(recorded, node.content.size()));
        auto read = read_node(store.vault, node.ino, recorded, NO_LIMIT);
        ASSERT_TRUE(read.ok()) << read.error().display();
        EXPECT_EQ(*read, expected);
        MemoryWriter streamed;
        ASSERT_TRUE(stream_node(store.vault, node.ino, recorded, streamed).ok());
        EXPECT_EQ(streamed.bytes, expected);
    }
}

TEST(FolderRead, SizeZeroFilesHaveNoBlob) {
    auto no_blob = test::file_node(Store::EXTRA, 1, "vacio.txt", {});
    // With no blob on disk, a name that leaves the folder and a prefix that does not decode, any
    // attempt to use them would fail. Success therefore shows that a request for 0 bytes returns
    // before touching the three.
    no_blob.write_blob = false;
    no_blob.blob_id = "../../nowhere";
    no_blob.prefix_b64 = "not base64 at all";
    Store store({no_blob});
    store.open();

    auto read = read_node(store.vault, Store::EXTRA, 0, NO_LIMIT);
    ASSERT_TRUE(read.ok()) << read.error().display();
    EXPECT_TRUE(read->empty());
    MemoryWriter streamed;
    EXPECT_TRUE(stream_node(store.vault, Store::EXTRA, 0, streamed).ok());
    EXPECT_TRUE(streamed.bytes.empty());
}

TEST(FolderRead, FoldersAndUnknownInosAreNotRead) {
    Store store;
    store.open();
    struct Case {
        std::uint64_t ino;
        FsErrorKind kind;
        const char* text;
    };
    // In this store the root's own number answers NotFound, not IsADirectory as an ordinary folder
    // does.
    for (const Case& c : {Case{Store::FOLDER, FsErrorKind::IsADirectory, "is a directory"},
                          Case{999, FsErrorKind::NotFound, "no such file or directory"},
                          Case{ROOT_INO, FsErrorKind::NotFound, "no such file or directory"}}) {
        SCOPED_TRACE(c.ino);
        auto read = read_node(store.vault, c.ino, 10, NO_LIMIT);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().kind, c.kind);
        EXPECT_EQ(read.error().display(), c.text);
        MemoryWriter streamed;
        auto stream = stream_node(store.vault, c.ino, 10, streamed);
        ASSERT_FALSE(stream.ok());
        EXPECT_EQ(stream.error().display(), c.text);
        // A refused lookup must not leave an entry in the table either.
        EXPECT_TRUE(store.vault.open_files.empty());
    }
}

// Each damage is applied to one extra file; its read fails with the expected text, the streaming
// read fails the same way, and the healthy file still reads afterwards.
TEST(FolderRead, DamagedBlobsFailAndTheStoreStaysUsable) {
    struct Case {
        const char* what;
        // Applied before the store is written, so the change ends up in the index or decides
        // whether a blob is written at all.
        std::function<void(test::FixtureNode&)> change_node;
        // Applied after the store is written and before it is opened; it gets the key so that it
        // can forge chunks that authenticate.
        std::function<void(const fs::path& root, const KeyBytes& key)> change_disk;
        std::string error;
        bool prefix_only = false;
    };
    // Fixture blobs are named "b" plus the ino, so this is blobs/b10.
    const auto blob = [](const fs::path& root) { return root / "blobs" / ("b" + std::to_string(Store::EXTRA)); };
    const auto keep = [](test::FixtureNode&) {};
    const auto nothing = [](const fs::path&, const KeyBytes&) {};
    // The errors tell the stages apart. A lone chunk that authenticates but lacks the final flag
    // is caught as a truncated stream, a bad flag is a format error, and altered content or a
    // foreign prefix fails authentication. A prefix can also fail earlier, in Base64 decoding or
    // by its length, and a blob that cannot be read as a file gives the system's own text.
    const std::vector<Case> cases = {
        {"last chunk without the final flag", keep,
         [&](const fs::path& root, const KeyBytes& key) {
             fixtures::write_file(blob(root), fixtures::chunk(key, test::node_prefix(Store::EXTRA), 0, false,
                                                              fixtures::pattern(700)));
         },
         "bad container format: stream ended before final chunk"},
        {"a flipped byte in a chunk body", keep,
         [&](const fs::path& root, const KeyBytes&) {
             auto bytes = fixtures::read_file(blob(root));
             // The blob holds 1,000 bytes of content plus overhead, so this offset exists, and the
             // flag at offset 0 is left intact.
             bytes[400] ^= 0x40;
             fixtures::write_file(blob(root), bytes);
         },
         AUTH},
        {"invalid chunk flag", keep,
         [&](const fs::path& root, const KeyBytes&) {
             auto bytes = fixtures::read_file(blob(root));
             // The first byte of the blob is its first chunk's flag. The value is refused as a
             // format error, so the message differs from the one for a changed body.
             bytes[0] = 2;
             fixtures::write_file(blob(root), bytes);
         },
         "bad container format: invalid chunk flag"},
        {"another node's prefix",
         [](test::FixtureNode& n) { n.prefix_b64 = fixtures::base64(test::node_prefix(99)); }, nothing, AUTH},
        {"prefix not Base64", [](test::FixtureNode& n) { n.prefix_b64 = "@@@@@@@@@@@="; }, nothing,
         "decode error: ", true},
        {"prefix of 9 bytes", [](test::FixtureNode& n) { n.prefix_b64 = fixtures::base64(fixtures::pattern(9)); },
         nothing, "bad container format: bad nonce prefix"},
        {"blob missing", [](test::FixtureNode& n) { n.write_blob = false; }, nothing, std::strerror(ENOENT)},
        {"blob is a folder", [](test::FixtureNode& n) { n.write_blob = false; },
         [&](const fs::path& root, const KeyBytes&) { fs::create_directory(blob(root)); },
         std::strerror(EISDIR)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto extra = test::file_node(Store::EXTRA, 1, "danado.txt", fixtures::pattern(1000, 4));
        // Gives four chunks, 3 x 256 + 232, so damage can sit behind a chunk that is still good.
        // Set before change_node, which may alter the node further.
        extra.piece = 256;
        // The order matters: the node is changed first, then the constructor writes the store,
        // then the disk is changed with the key that writing produced, and the open comes last.
        c.change_node(extra);
        Store store({extra});
        c.change_disk(store.root(), store.key);
        store.open();

        auto read = read_node(store.vault, Store::EXTRA, 1000, NO_LIMIT);
        ASSERT_FALSE(read.ok());
        const std::string text = read.error().display();
        if (c.prefix_only)
            EXPECT_EQ(text.substr(0, c.error.size()), c.error) << text;
        else
            EXPECT_EQ(text, c.error);
        // A failed read has to release its entry too, or the damaged file would later be answered
        // from the table.
        EXPECT_TRUE(store.vault.open_files.empty());

        MemoryWriter streamed;
        auto stream = stream_node(store.vault, Store::EXTRA, 1000, streamed);
        ASSERT_FALSE(stream.ok());
        // Compared with the whole text of the first failure, so both ways of reading must agree
        // even where the case itself fixes only a prefix.
        EXPECT_EQ(stream.error().display(), text);

        // Same vault, after two failures. The request of 100 is above the 15 bytes stored, so it
        // returns them all.
        auto healthy = read_node(store.vault, Store::HEALTHY, 100, NO_LIMIT);
        ASSERT_TRUE(healthy.ok()) << healthy.error().display();
        EXPECT_EQ(*healthy, bytes_of("healthy content"));
    }
}

// blob_id comes from the index: only one plain name under R/"blobs" is ever opened. Each unsafe
// name points at a valid blob of the same node elsewhere, so opening it would have succeeded.
TEST(FolderRead, BlobNamesNeverLeaveTheBlobsFolder) {
    struct Case {
        std::string blob_id;
        std::string planted;  // where a valid blob for the node is put, relative to R
    };
    // The explicit length of 5 keeps the NUL and the "x" in the string; built from the literal
    // alone it would stop at "b10", a valid name. The empty name and the dot names have their blob
    // at the usual place, so falling back to a default name would be noticed as a successful read.
    const std::vector<Case> cases = {
        {"../escaped", "escaped"},
        {"sub/b10", "blobs/sub/b10"},
        {std::string("b10\0x", 5), "blobs/b10"},  // the NUL would cut the path at "b10"
        {"", "blobs/b10"},
        {".", "blobs/b10"},
        {"..", "blobs/b10"},
    };
    for (const auto& c : cases) {
        // PrintToString shows the NUL escaped, so that case can be recognised in the output.
        SCOPED_TRACE(testing::PrintToString(c.blob_id));
        auto node = test::file_node(Store::EXTRA, 1, "x.txt", bytes_of("secret elsewhere"));
        // The fixture must not write a blob under the hostile name; the test puts one at `planted`
        // itself.
        node.write_blob = false;
        node.blob_id = c.blob_id;
        Store store({node});
        // Needed for "blobs/sub/b10", whose folder the fixture does not create.
        fs::create_directories((store.root() / c.planted).parent_path());
        fixtures::write_file(store.root() / c.planted,
                             fixtures::chunk_stream(store.key, test::node_prefix(Store::EXTRA), node.content));
        store.open();

        auto read = read_node(store.vault, Store::EXTRA, 100, NO_LIMIT);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().kind, FsErrorKind::NotFound);
        MemoryWriter streamed;
        auto stream = stream_node(store.vault, Store::EXTRA, 100, streamed);
        ASSERT_FALSE(stream.ok());
        EXPECT_EQ(stream.error().kind, FsErrorKind::NotFound);
        // The refusal comes before any output, so a caller's writer is left untouched.
        EXPECT_TRUE(streamed.bytes.empty());
    }
}

TEST(FolderRead, AnOpenEntryIsServedFromTheTableAndReleased) {
    // A read leaves the reader count as it found it, and an entry that nobody else was reading is
    // dropped afterwards: 0 ends with no entry, 1 stays 1 and 3 stays 3. `readers_after` is not
    // looked at when the entry is gone.
    struct Case {
        std::uint32_t readers_before;
        bool entry_left;
        std::uint32_t readers_after;
    };
    for (const Case& c : {Case{0, false, 0}, Case{1, true, 1}, Case{3, true, 3}}) {
        SCOPED_TRACE(c.readers_before);
        Store store;
        store.open();
        fs::remove(store.root() / "blobs" / ("b" + std::to_string(Store::THOUSAND)));  // the table must answer
        store.vault.open_files[Store::THOUSAND] = OpenFile{bytes_of("held"), c.readers_before};

        auto read = read_node(store.vault, Store::THOUSAND, 1000, 3);
        ASSERT_TRUE(read.ok()) << read.error().display();
        // The limit of 3 applies to content from the table as well, so the four held bytes are cut
        // to "hel".
        EXPECT_EQ(*read, bytes_of("hel"));
        // Uses find because operator[] would insert a missing entry and hide its removal.
        const auto entry = store.vault.open_files.find(Store::THOUSAND);
        // Fatal on purpose: the block below dereferences the iterator.
        ASSERT_EQ(entry != store.vault.open_files.end(), c.entry_left);
        if (c.entry_left) {
            EXPECT_EQ(entry->second.readers, c.readers_after);
        }
    }
}

}  // namespace
}  // namespace bvd
