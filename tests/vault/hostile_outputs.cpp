// Outputs that would land on encrypted material under another name: links (absolute, relative,
// chained, through a linked folder) and hard links to a store's files or to a container itself.
// Every writer of the library refuses them, and every file of the store stays byte-identical.
#include "bvd/vault.h"
#include "support/fixture_writer.h"
#include "support/folder_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace bvd {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;

// Every file under `root` with its bytes, by relative path.
std::map<std::string, Bytes> snapshot(const fs::path& root) {
    // Keys are relative to the root, so comparing two snapshots shows a changed, added or missing
    // file alike. Folders are not recorded, so an extra empty one would go unnoticed.
    std::map<std::string, Bytes> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = read_file(e.path());
    return files;
}

// How a hostile destination is made inside `dir`, for a store at dir/"V" or a container dir/"c.bvd".
struct Destination {
    const char* what;
    // Creates the links on disk when called and returns the path to write to. That path need not
    // exist yet: two store cases return a new name under the blobs folder.
    std::function<fs::path(const fs::path& dir)> make;
};

// Names such as "l", "h" and "lb" are reused between cases, so the caller must delete what one
// case made before making the next. The hard-link cases also need V/blobs/b3 and V/index to exist,
// since create_hard_link throws on a missing target.
std::vector<Destination> store_destinations() {
    return {
        {"absolute link to a blob", [](const fs::path& d) { fs::create_symlink(d / "V/blobs/b3", d / "l"); return d / "l"; }},
        {"relative link to a blob", [](const fs::path& d) { fs::create_symlink("V/blobs/b3", d / "l"); return d / "l"; }},
        {"relative link from another folder",
         [](const fs::path& d) {
             fs::create_directory(d / "sub");
             // A relative link is resolved from the folder that holds it, not from the working
             // directory: read from dir/sub, "../V/blobs/b3" is dir/V/blobs/b3.
             fs::create_symlink("../V/blobs/b3", d / "sub/l");
             return d / "sub/l";
         }},
        {"chain of links", [](const fs::path& d) {
             // Two hops: l leads to l2, which leads to the blob. Resolving a single level would
             // stop at l2, a name outside the store.
             fs::create_symlink(d / "V/blobs/b3", d / "l2");
             fs::create_symlink("l2", d / "l");
             return d / "l";
         }},
        {"hard link of a blob", [](const fs::path& d) { fs::create_hard_link(d / "V/blobs/b3", d / "h"); return d / "h"; }},
        {"link to the index", [](const fs::path& d) { fs::create_symlink(d / "V/index", d / "l"); return d / "l"; }},
        {"hard link of the index", [](const fs::path& d) { fs::create_hard_link(d / "V/index", d / "h"); return d / "h"; }},
        {"link to the header", [](const fs::path& d) { fs::create_symlink("V/BRIMVOLDER", d / "l"); return d / "l"; }},
        {"a blob through a linked folder", [](const fs::path& d) { fs::create_symlink(d / "V/blobs", d / "lb"); return d / "lb/b3"; }},
        {"a new name in a linked blobs folder", [](const fs::path& d) { fs::create_symlink("V/blobs", d / "lb"); return d / "lb/new"; }},
        {"a new name in the blobs folder", [](const fs::path& d) { return d / "V/blobs/new"; }},
        {"dot-dot into the store", [](const fs::path& d) { fs::create_directory(d / "x"); return d / "x/../V/blobs/b3"; }},
    };
}

class HostileOutputs : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir / "V");
        recipe.nodes = {test::file_node(3, ROOT_INO, "a.txt", bytes_of("texto plano")),
                        test::file_node(4, ROOT_INO, "b.txt", pattern(5000))};
        test::write_folder(dir / "V", recipe);
        auto opened = open_vault(dir / "V", bytes_of(recipe.passphrase));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can
        // dereference the vault without checking it.
        ASSERT_TRUE(opened) << opened.error().display();
        vault.emplace(std::move(*opened));
        // Taken after the vault has been opened, so later comparisons measure only what the
        // writers do.
        before = snapshot(dir / "V");
    }

    TempDir dir;
    test::FolderRecipe recipe;
    std::optional<Vault> vault;
    std::map<std::string, Bytes> before;
};

TEST_F(HostileOutputs, EveryWriterRefusesAnyNameOfAStoreFile) {
    // Each writer is reduced to one string: empty when the write succeeded, otherwise the error's
    // display text.
    const std::vector<std::pair<const char*, std::function<std::string(const fs::path&)>>> writers = {
        {"extract_node", [&](const fs::path& out) {
             auto r = extract_node(*vault, 4, 5000, out);
             return r ? std::string() : r.error().display();
         }},
        {"SafeFileWriter with the store's guard", [&](const fs::path& out) {
             // The refusal may come from create or from commit; either text is returned, so this
             // case does not fix the stage at which the guard acts.
             auto w = SafeFileWriter::create(out, store_guard(*vault));
             if (!w) return w.error().display();
             (void)w->write(bytes_of("plain"));
             auto c = w->commit();
             return c ? std::string() : c.error().display();
         }},
        {"write_file_safely with the store's guard", [&](const fs::path& out) {
             auto r = write_file_safely(out, bytes_of("plain"), store_guard(*vault));
             return r ? std::string() : r.error().display();
         }},
    };
    for (const auto& [writer, write] : writers) {
        for (const auto& destination : store_destinations()) {
            SCOPED_TRACE(std::string(writer) + ": " + destination.what);
            const fs::path out = destination.make(dir.path());
            EXPECT_TRUE(is_store_file(*vault, out));
            const std::string error = write(out);
            // This also catches a write that went through: its string is empty, the search finds
            // nothing and the expectation fails.
            EXPECT_NE(error.find(OUTPUT_IN_STORE_TEXT), std::string::npos) << error;
            EXPECT_EQ(snapshot(dir / "V"), before);
            // remove_all deletes a link itself and not what it points to, so removing "lb" leaves
            // the blobs folder intact, and removing "h" drops just the extra name. Names that this
            // case did not make are ignored.
            for (const char* made : {"l", "l2", "h", "lb", "sub", "x"}) fs::remove_all(dir / made);
        }
    }
    // Beside the store, and through a link to an ordinary file, writing still works.
    ASSERT_TRUE(extract_node(*vault, 3, 11, dir / "a.txt"));
    write_file(dir / "target", bytes_of("old"));
    fs::create_symlink("target", dir / "l");
    // 11 is the length in bytes of "texto plano", the content of node 3. Together the next checks
    // show that the write goes through the link: the target gets the new bytes and the link is not
    // replaced by a regular file.
    ASSERT_TRUE(extract_node(*vault, 3, 11, dir / "l"));
    EXPECT_EQ(read_file(dir / "target"), bytes_of("texto plano"));
    EXPECT_TRUE(fs::is_symlink(dir / "l"));
    EXPECT_EQ(snapshot(dir / "V"), before);
}

TEST_F(HostileOutputs, AStoreWithoutAnIndexKeepsTheIndexPlace) {
    // The index goes before the vault is opened, and opening must still succeed. From here on
    // there is no index file whose identity could be compared, so the place has to be recognised
    // by its path.
    fs::remove(dir / "V/index");
    auto empty = open_vault(dir / "V", bytes_of(recipe.passphrase));
    ASSERT_TRUE(empty);
    fs::create_symlink("V/index", dir / "l");  // a link to nothing yet
    EXPECT_TRUE(is_store_file(*empty, dir / "V/index"));
    // The same place spelled differently: a plain comparison of path strings would miss it.
    EXPECT_TRUE(is_store_file(*empty, dir / "V/./index"));
    auto w = SafeFileWriter::create(dir / "V/index", store_guard(*empty));
    // Here the refusal has to come from create itself, before any content is written.
    ASSERT_FALSE(w);
    EXPECT_FALSE(fs::exists(dir / "V/index"));
}

TEST(HostileOutputsContainer, DecryptingNeverReplacesTheContainerUnderAnyName) {
    TempDir dir;
    const Bytes container = simple_container("pw", bytes_of("plain"));
    write_file(dir / "c.bvd", container);
    fs::create_directory(dir / "sub");
    // The order matters, because nothing is removed between cases: the chain "l3" points at "l1",
    // which the second case makes.
    const std::vector<std::pair<const char*, std::function<fs::path()>>> outputs = {
        {"the container", [&] { return dir / "c.bvd"; }},
        {"absolute link", [&] { fs::create_symlink(dir / "c.bvd", dir / "l1"); return dir / "l1"; }},
        {"relative link from another folder", [&] { fs::create_symlink("../c.bvd", dir / "sub/l2"); return dir / "sub/l2"; }},
        {"chain of links", [&] { fs::create_symlink("l1", dir / "l3"); return dir / "l3"; }},
        {"hard link", [&] { fs::create_hard_link(dir / "c.bvd", dir / "sub/h"); return dir / "sub/h"; }},
        {"through a linked folder", [&] { fs::create_symlink(dir.path(), dir / "sub/up"); return dir / "sub/up/c.bvd"; }},
    };
    for (const auto& [what, make] : outputs) {
        SCOPED_TRACE(what);
        const fs::path out = make();
        auto r = decrypt_file_to_path(dir / "c.bvd", out, bytes_of("pw"));
        ASSERT_FALSE(r);
        // The whole text is compared, so a failure for another reason, such as a wrong passphrase,
        // would not pass as a refusal.
        EXPECT_EQ(r.error().display(), std::string("io error: ") + OUTPUT_IS_INPUT_TEXT);
        EXPECT_EQ(read_file(dir / "c.bvd"), container);
        // Asks the guard directly as well, so its own answer is checked apart from the decryption
        // path.
        EXPECT_TRUE(guard_refuses(input_guard(dir / "c.bvd"), out));
    }
    // Just the container, the links made at the top level and "sub" remain, so no refused attempt
    // left a temporary file beside them.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"c.bvd", "l1", "l3", "sub"}));
}

}  // namespace
}  // namespace bvd
