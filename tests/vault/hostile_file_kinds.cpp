// Files that are not what their names promise: named pipes nobody writes to (which must not freeze
// a read), blobs reached through symbolic links (never followed out of the blobs folder), and
// outputs that are the encrypted material itself (never replaced).
#include "bvd/vault.h"
#include "support/fixture_writer.h"
#include "support/folder_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>

namespace bvd {
namespace {

using namespace fixtures;
namespace fs = std::filesystem;

// Runs `work` and gives it five seconds. A read stuck on a pipe is then released by opening the
// pipe for writing once, so a failing run reports instead of hanging the suite.
template <class Work>
void expect_prompt(const fs::path& pipe, Work work, const std::string& what) {
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return done.get();
    ADD_FAILURE() << what << " waited on a named pipe with no writer";
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    done.get();
}

TEST(HostileFileKinds, NamedPipesWithNoWriterFailAtOnce) {
    TempDir tmp;
    ASSERT_EQ(::mkfifo((tmp / "c.bvd").c_str(), 0600), 0);
    expect_prompt(tmp / "c.bvd", [&] {
        EXPECT_FALSE(decrypt_file_to_memory(tmp / "c.bvd", bytes_of("pw")));
        EXPECT_FALSE(decrypt_file_to_path(tmp / "c.bvd", tmp / "out", bytes_of("pw")));
    }, "a container");
    EXPECT_FALSE(fs::exists(tmp / "out"));

    test::FolderRecipe recipe;
    recipe.nodes = {test::file_node(2, ROOT_INO, "a.txt", bytes_of("contenido"))};
    for (const char* store_file : {"BRIMVOLDER", "index"}) {
        TempDir store;
        test::write_folder(store.path(), recipe);
        fs::remove(store / store_file);
        ASSERT_EQ(::mkfifo((store / store_file).c_str(), 0600), 0);
        expect_prompt(store / store_file, [&] { EXPECT_FALSE(open_vault(store.path(), bytes_of(recipe.passphrase))); },
                      store_file);
    }

    TempDir store;
    test::write_folder(store.path(), recipe);
    auto vault = open_vault(store.path(), bytes_of(recipe.passphrase));
    ASSERT_TRUE(vault) << vault.error().display();
    const fs::path blob = store / "blobs" / "b2";
    fs::remove(blob);
    ASSERT_EQ(::mkfifo(blob.c_str(), 0600), 0);
    expect_prompt(blob, [&] { EXPECT_FALSE(read_node(*vault, 2, 9, 100)); }, "a blob");
    const BlobsKeptOpen kept(*vault);  // blobs opened once, as an export does
    ASSERT_GE(vault->blobs_fd, 0);
    expect_prompt(blob, [&] { EXPECT_FALSE(read_node(*vault, 2, 9, 100)); }, "a blob, blobs kept open");
}

TEST(HostileFileKinds, BlobsAreNeverReadThroughSymbolicLinks) {
    TempDir outside;
    const Bytes content = bytes_of("contenido de afuera");
    test::FolderRecipe recipe;
    recipe.nodes = {test::file_node(2, ROOT_INO, "a.txt", content)};

    // A link in place of the blob, and the blobs folder itself a link, each to a valid blob elsewhere.
    TempDir linked_blob;
    test::write_folder(linked_blob.path(), recipe);
    fs::rename(linked_blob / "blobs" / "b2", outside / "b2");
    fs::create_symlink(outside / "b2", linked_blob / "blobs" / "b2");

    TempDir linked_folder;
    test::write_folder(linked_folder.path(), recipe);
    fs::rename(linked_folder / "blobs", outside / "blobs");
    fs::create_symlink(outside / "blobs", linked_folder / "blobs");

    for (const bool kept : {false, true}) {
        for (const fs::path& root : {linked_blob.path(), linked_folder.path()}) {
            auto vault = open_vault(root, bytes_of(recipe.passphrase));
            ASSERT_TRUE(vault) << vault.error().display();
            std::optional<BlobsKeptOpen> held;
            if (kept) held.emplace(*vault);
            auto read = read_node(*vault, 2, content.size(), 1000);
            ASSERT_FALSE(read) << root << (kept ? " (blobs kept open)" : "") << ": read through a link";
            EXPECT_EQ(read.error().kind, FsErrorKind::Io) << root;
        }
    }
}

// Kept open, the blobs folder is the one opened then, whatever its name leads to later; once let
// go, each read opens it by name again (and a link there is refused as ever).
TEST(HostileFileKinds, BlobsKeptOpenAreTheFolderOpenedThenAndOnlyWhileKept) {
    TempDir store, outside;
    const Bytes content = bytes_of("contenido del almacen");
    test::FolderRecipe recipe;
    recipe.nodes = {test::file_node(2, ROOT_INO, "a.txt", content)};
    test::write_folder(store.path(), recipe);
    auto vault = open_vault(store.path(), bytes_of(recipe.passphrase));
    ASSERT_TRUE(vault) << vault.error().display();
    {
        const BlobsKeptOpen kept(*vault);
        fs::rename(store / "blobs", outside / "blobs");
        fs::create_symlink(outside / "blobs", store / "blobs");
        auto read = read_node(*vault, 2, content.size(), 1000);
        ASSERT_TRUE(read) << read.error().display();
        EXPECT_EQ(*read, content);
        const BlobsKeptOpen inner(*vault);  // an inner one changes nothing, and lets go of nothing
        EXPECT_TRUE(read_node(*vault, 2, content.size(), 1000));
    }
    EXPECT_EQ(vault->blobs_fd, -1);
    auto read = read_node(*vault, 2, content.size(), 1000);
    ASSERT_FALSE(read) << "read through a link once let go";
    EXPECT_EQ(read.error().kind, FsErrorKind::Io);
}

TEST(HostileFileKinds, ExtractionNeverReplacesAFileOfTheStore) {
    TempDir store;
    test::FolderRecipe recipe;
    recipe.nodes = {test::file_node(2, ROOT_INO, "a.txt", bytes_of("contenido"))};
    test::write_folder(store.path(), recipe);
    auto vault = open_vault(store.path(), bytes_of(recipe.passphrase));
    ASSERT_TRUE(vault) << vault.error().display();

    for (const fs::path& inside : {store / "BRIMVOLDER", store / "index", store / "blobs" / "b2",
                                   store / "blobs" / "new"}) {
        const Bytes before = fs::exists(inside) ? read_file(inside) : Bytes{};
        auto r = extract_node(*vault, 2, 9, inside);
        ASSERT_FALSE(r) << inside;
        EXPECT_EQ(r.error().display(), OUTPUT_IN_STORE_TEXT) << inside;
        EXPECT_EQ(fs::exists(inside) ? read_file(inside) : Bytes{}, before) << inside;
    }
    EXPECT_FALSE(fs::exists(store / "blobs" / "new"));
    ASSERT_TRUE(extract_node(*vault, 2, 9, store / "a.txt"));  // beside the store is fine
    EXPECT_EQ(read_file(store / "a.txt"), bytes_of("contenido"));
}

}  // namespace
}  // namespace bvd
