// Protected folders whose index lies: sizes that would throw out of a reservation, blob names that
// point outside R/"blobs", folders that form loops or nest thousands deep. Each gives a clean error
// (or the real content), and the open Vault keeps serving the next read.
#include "bvd/vault.h"
#include "support/fixture_writer.h"
#include "support/folder_fixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

namespace bvd {
namespace {

using namespace fixtures;
using test::file_node;
using test::folder_node;
using test::FolderRecipe;

// One more than the largest signed 64-bit value, so it turns negative if a size is ever converted
// to a signed type.
constexpr std::uint64_t TWO_TO_63 = std::uint64_t{1} << 63;
constexpr std::uint64_t NO_LIMIT = std::numeric_limits<std::uint64_t>::max();

// Uses EXPECT since the function returns a value, and moves the Vault out of the local result
// instead of copying it.
Vault open_or_die(const std::filesystem::path& root, const FolderRecipe& recipe) {
    auto vault = open_vault(root, bytes_of(recipe.passphrase));
    EXPECT_TRUE(vault) << vault.error().display();
    return std::move(vault).value();
}

TEST(HostileFolder, RecordedSizesUpToTheLargest64BitValueNeverThrowAndGiveTheRealContent) {
    TempDir tmp;
    FolderRecipe recipe;
    const Bytes content = pattern(1000, 2);
    // The values surround the signed limit, 2^63 and 2^63 - 1, then take the unsigned maximum.
    // 2^40 is different: it fits any 64-bit type but is vastly more than the 1,000 bytes really
    // stored.
    const std::uint64_t sizes[] = {TWO_TO_63, TWO_TO_63 - 1, NO_LIMIT, std::uint64_t{1} << 40};
    std::uint64_t ino = 2;
    for (const std::uint64_t size : sizes) {
        auto node = file_node(ino, ROOT_INO, "f" + std::to_string(ino), content);
        node.size = size;
        recipe.nodes.push_back(node);
        ++ino;
    }
    // After the loop `ino` is 6, one past the files with content. This node has an enormous size
    // and no blob, so the read has to fail on the missing file and not on the size.
    auto missing = file_node(ino, ROOT_INO, "no-blob", content);
    missing.size = TWO_TO_63;
    missing.write_blob = false;
    recipe.nodes.push_back(missing);
    test::write_folder(tmp.path(), recipe);
    Vault vault = open_or_die(tmp.path(), recipe);

    // Covers 2 to 5 and leaves out the node without a blob, which is read after the loop.
    for (std::uint64_t i = 2; i < ino; ++i) {
        SCOPED_TRACE(i);
        // The size is taken from the opened vault, so the number recorded in the index really is
        // what reaches the read.
        auto whole = read_node(vault, i, find_node(vault, i)->size, NO_LIMIT);
        ASSERT_TRUE(whole) << whole.error().display();
        EXPECT_EQ(*whole, content);
        // A small limit with a huge requested size: the limit wins, and 100 bytes come back.
        auto preview = read_node(vault, i, find_node(vault, i)->size, 100);
        ASSERT_TRUE(preview);
        EXPECT_EQ(*preview, Bytes(content.begin(), content.begin() + 100));
        MemoryWriter out;
        auto streamed = stream_node(vault, i, find_node(vault, i)->size, out);
        ASSERT_TRUE(streamed) << streamed.error().display();
        EXPECT_EQ(out.bytes, content);
    }
    auto absent = read_node(vault, ino, TWO_TO_63, NO_LIMIT);
    ASSERT_FALSE(absent);
    // Io is the kind for a plain name whose file is missing, reported as a result and not thrown.
    EXPECT_EQ(absent.error().kind, FsErrorKind::Io);
    EXPECT_TRUE(vault.open_files.empty());
}

// Each hostile name has a perfectly valid blob (right key, right prefix) waiting where the name
// would lead if it were joined onto R/"blobs": only refusing the name keeps it from being read.
TEST(HostileFolder, BlobNamesThatLeaveTheBlobsFolderAreNeverOpened) {
    TempDir tmp;
    TempDir elsewhere;
    const std::filesystem::path root = tmp / "store";
    FolderRecipe recipe;
    const Bytes content = bytes_of("contenido secreto de otro lugar");
    struct Hostile {
        std::string blob_id;
        // Empty for the names where no blob is planted; those are only checked for being refused.
        std::optional<std::filesystem::path> planted;  // where a valid blob sits for that name
    };
    // From root/blobs, "../x" leads to root/x and "../../outside" leads to tmp/outside, because
    // the store sits one level down in tmp/store. An absolute name needs no dots: joining it onto
    // a path with std::filesystem discards the left side.
    const std::vector<Hostile> names = {
        {"../x", root / "x"},
        {"../../outside", tmp / "outside"},
        {(elsewhere / "absolute").string(), elsewhere / "absolute"},
        {"a/b", root / "blobs" / "a" / "b"},
        {"/etc/passwd", std::nullopt},
        {"..", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
    };
    // Name i gets ino 2 + i. The planting loop and the reading loop both rely on this numbering,
    // so the three must change together.
    std::uint64_t ino = 2;
    for (const auto& hostile : names) {
        auto node = file_node(ino, ROOT_INO, "n" + std::to_string(ino), content);
        node.blob_id = hostile.blob_id;
        node.write_blob = false;
        recipe.nodes.push_back(node);
        ++ino;
    }
    recipe.nodes.push_back(file_node(ino, ROOT_INO, "plain", content));  // control: a plain name reads
    // Has to come before the planting, because it returns the key that the planted blobs are
    // sealed with.
    const KeyBytes key = test::write_folder(root, recipe);
    // write_folder does not know about this folder, and the blob for "a/b" needs it.
    std::filesystem::create_directories(root / "blobs" / "a");
    // The prefix must belong to the node's own ino; with another one the read would fail
    // authentication, and the test would no longer show that the name was refused.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].planted)
            write_file(*names[i].planted, chunk_stream(key, test::node_prefix(2 + i), content));
    Vault vault = open_or_die(root, recipe);

    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE("blob_id \"" + names[i].blob_id + "\"");
        const std::uint64_t node_ino = 2 + i;
        auto read = read_node(vault, node_ino, content.size(), NO_LIMIT);
        ASSERT_FALSE(read) << "read " << read->size() << " bytes through a name outside the blobs folder";
        // Refused as a name: not a decryption failure of whatever it points at.
        EXPECT_NE(read.error().kind, FsErrorKind::AuthFailed);
        EXPECT_NE(read.error().kind, FsErrorKind::Inner);
        MemoryWriter out;
        auto streamed = stream_node(vault, node_ino, content.size(), out);
        ASSERT_FALSE(streamed);
        // Nothing may reach the writer, not even a first chunk.
        EXPECT_TRUE(out.bytes.empty());
    }
    // If this read failed too, the refusals above could come from a broken store rather than from
    // the names.
    auto plain = read_node(vault, ino, content.size(), NO_LIMIT);
    ASSERT_TRUE(plain) << plain.error().display();
    EXPECT_EQ(*plain, content);
    EXPECT_TRUE(vault.open_files.empty());
}

// Walks depth first with its own stack of pending folders, so depth costs heap memory and not call
// stack. A folder is marked as seen when it is pushed, so each ino is visited at most once and a
// loop ends by itself.
std::vector<std::uint64_t> reachable_dirs(const Vault& vault) {
    std::vector<std::uint64_t> order;
    std::vector<std::uint64_t> pending{ROOT_INO};
    std::unordered_set<std::uint64_t> seen{ROOT_INO};
    while (!pending.empty()) {
        const std::uint64_t dir = pending.back();
        pending.pop_back();
        order.push_back(dir);
        auto entries = list_children(vault, dir);
        // A folder that cannot be listed still counts as reached; only its children are skipped.
        if (!entries) continue;
        for (const auto& e : *entries)
            if (e.is_dir && seen.insert(e.ino).second) pending.push_back(e.ino);
    }
    return order;
}

TEST(HostileFolder, FoldersInALoopAndTenThousandLevelsDeepOpenAndList) {
    TempDir tmp;
    FolderRecipe recipe;
    // A loop hanging off the root (2 -> 3 -> 4 -> 2), a folder inside itself, and a deep chain.
    recipe.nodes = {folder_node(2, ROOT_INO, "loop"), folder_node(3, 2, "b"), folder_node(4, 3, "c"),
                  folder_node(2, 4, "loop-again"), folder_node(5, 5, "self"), folder_node(6, ROOT_INO, "deep")};
    constexpr std::uint64_t LEVELS = 10'000;
    // Ino 100 hangs from 6, 101 from 100, and so on down to 10099 under 10098.
    for (std::uint64_t i = 0; i < LEVELS; ++i) recipe.nodes.push_back(folder_node(100 + i, i == 0 ? 6 : 99 + i, "d"));
    // Ino 10100, inside the deepest folder, 10099.
    recipe.nodes.push_back(file_node(100 + LEVELS, 99 + LEVELS, "fondo.txt", bytes_of("abajo de todo")));
    test::write_folder(tmp.path(), recipe);
    Vault vault = open_or_die(tmp.path(), recipe);

    const auto dirs = reachable_dirs(vault);
    // A lower bound only: the root, "deep" and the folders of the loop come on top of the chain.
    // Getting here at all shows that the walk ended.
    EXPECT_GE(dirs.size(), LEVELS);
    // Asks for the deepest folder by number, with no walk down from the root.
    auto bottom = list_children(vault, 99 + LEVELS);
    ASSERT_TRUE(bottom);
    ASSERT_EQ(bottom->size(), 1u);
    // Uses the ino and size from the listing, so the entry itself must be good enough to read the
    // file with.
    auto read = read_node(vault, (*bottom)[0].ino, (*bottom)[0].size, NO_LIMIT);
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_EQ(*read, bytes_of("abajo de todo"));
}

}  // namespace
}  // namespace bvd
