// Listing real folders: what is kept, in what order, cached for the run; roots and path keys.
#include <gtest/gtest.h>

#include <fstream>

#include "browse/fs_tree.h"
#include "platform/volumes.h"
#include "support/fixture_writer.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;
using fixtures::TempDir;

// Writes one byte and closes the stream at the end of the statement, so the file is on disk when
// the call returns. The parent folder must already exist, because an ofstream creates no folders.
void touch(const fs::path& path) { std::ofstream(path) << "x"; }

// Folders get a trailing "/", so a single comparison checks names, order and kind together.
std::vector<std::string> names_of(const std::vector<FsEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name + (e.is_dir ? "/" : ""));
    return names;
}

TEST(ListFolder, FoldersThenContainersByLowerCasedNameOthersLeftOut) {
    TempDir dir;
    // Two names are near misses: "x.bvd.bak" only contains the extension, and "bvd" has no dot.
    // "b.BVD" is kept, so the extension matches in either case.
    for (const char* file : {"b.BVD", "A.bvd", "notas.txt", ".oculto.bvd", "x.bvd.bak", "bvd", "Ñandú.bvd"})
        touch(dir / file);
    for (const char* folder : {"zeta", "Alfa", ".git"}) fs::create_directory(dir / folder);

    const auto entries = list_folder(dir.path());
    // "Ñ" starts with byte 0xC3 in UTF-8, above every ASCII letter, so it comes after "b.BVD".
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{"Alfa/", "zeta/", "A.bvd", "b.BVD", "Ñandú.bvd"}));
    for (const auto& e : entries) EXPECT_EQ(e.path, dir.path() / e.name);
}

TEST(ListFolder, SymbolicLinksAreFollowed) {
    TempDir dir;
    fs::create_directory(dir / "real");
    touch(dir / "real" / "c.bvd");
    fs::create_directory_symlink(dir / "real", dir / "link");
    fs::create_symlink(dir / "real" / "c.bvd", dir / "enlace.bvd");
    fs::create_symlink(dir / "missing", dir / "roto");  // dangling: neither folder nor container

    const auto entries = list_folder(dir.path());
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{"link/", "real/", "enlace.bvd"}));
    // entries[0] is "link/", so this second listing goes through the link's own path, not the
    // target's.
    EXPECT_EQ(names_of(list_folder(entries[0].path)), (std::vector<std::string>{"c.bvd"}));
}

TEST(ListFolder, EqualLowerCasedNamesKeepTheListingOrder) {
    TempDir dir;
    touch(dir / "Doc.bvd");
    touch(dir / "doc.BVD");
    touch(dir / "DOC.bvd");
    // The listing's own order is whatever the file system gives; the sort must not change it among
    // names that compare equal.
    std::vector<std::string> listed;
    // Two walks of an unchanged folder are expected to give the same order. Where the file system
    // ignores case, the three touches make one file and the comparison still holds.
    for (const auto& e : fs::directory_iterator(dir.path())) listed.push_back(e.path().filename().string());
    EXPECT_EQ(names_of(list_folder(dir.path())), listed);
}

TEST(ListFolder, NamesThatAreNotUtf8AreShownLossyButKeepTheirPath) {
    TempDir dir;
    // 0xE9 opens a three-byte sequence in UTF-8, but "." cannot continue it, so the byte is
    // invalid and the shown name carries U+FFFD (EF BF BD) in its place.
    const fs::path raw = dir / std::string("caf\xE9.bvd");
    touch(raw);
    const auto entries = list_folder(dir.path());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "caf\xEF\xBF\xBD.bvd");
    EXPECT_EQ(entries[0].path, raw);
    // The shown name no longer spells the file on disk; only the path, with its raw byte, can open
    // it.
    EXPECT_TRUE(std::ifstream(entries[0].path).good());
}

TEST(ListFolder, UnreadableOrMissingFolderIsEmpty) {
    TempDir dir;
    touch(dir / "file.bvd");
    // Failure comes back as an empty list and not as an exception, so a caller cannot tell it from
    // a folder with nothing to show.
    EXPECT_TRUE(list_folder(dir / "nowhere").empty());
    EXPECT_TRUE(list_folder(dir / "file.bvd").empty());  // not a folder
}

TEST(FsTree, ListingIsReadOnceAndNeverRefreshed) {
    TempDir dir;
    touch(dir / "a.bvd");
    FsTree tree;
    EXPECT_EQ(names_of(tree.listing(dir.path()).entries), (std::vector<std::string>{"a.bvd"}));
    touch(dir / "b.bvd");
    // One file is added and one removed, so both a fresh read and a merge into the old entries
    // would change the result.
    fs::remove(dir / "a.bvd");
    EXPECT_EQ(names_of(tree.listing(dir.path()).entries), (std::vector<std::string>{"a.bvd"}));
    // The same folder written differently is the same key.
    EXPECT_EQ(names_of(tree.listing(dir.path() / "." / "").entries), (std::vector<std::string>{"a.bvd"}));
    // All the calls so far used two writings of one folder and must have left a single cache
    // entry.
    EXPECT_EQ(tree.listing_cache.size(), 1u);
    // An empty result is cached too.
    EXPECT_TRUE(tree.listing(dir / "later").empty());
    fs::create_directory(dir / "later");
    touch(dir / "later" / "c.bvd");
    EXPECT_TRUE(tree.listing(dir / "later").empty());
}

TEST(FsTree, ListingKnowsEachRowsKeyAndItsSubFoldersByName) {
    TempDir dir;
    fs::create_directory(dir / "b");
    fs::create_directory(dir / "A");
    touch(dir / "c.bvd");
    FsTree tree;
    const FsListing& listed = tree.listing(dir.path() / "");
    ASSERT_EQ(names_of(listed.entries), (std::vector<std::string>{"A/", "b/", "c.bvd"}));
    // keys runs parallel to entries: the same index means the same row.
    for (std::size_t i = 0; i < listed.entries.size(); ++i) EXPECT_EQ(listed.keys[i], path_key(listed.entries[i].path));
    // The values are indexes into entries, and only folders are mapped: "c.bvd" at index 2 has no
    // place here.
    EXPECT_EQ(listed.folder_at, (std::unordered_map<std::string, std::size_t>{{"A", 0}, {"b", 1}}));
}

TEST(FsTree, OpenChildrenAreFoundFromTheOpenSetInListingOrder) {
    FsTree tree;
    FsListing listed;
    for (const char* name : {"a", "a b", "b", "c"}) {
        listed.entries.push_back({name, fs::path("/d") / name, true});
        // The size is taken before the insertion, so "a" gets 0, "a b" 1, "b" 2 and "c" 3,
        // matching the positions in entries.
        listed.folder_at.emplace(name, listed.folder_at.size());
    }
    listed.entries.push_back({"x.bvd", "/d/x.bvd", false});
    // The expected numbers are indexes into listed.entries. The set orders paths element by
    // element, so "/d/a/b" comes before "/d/a b", although a plain string comparison would put the
    // space (0x20) ahead of the slash (0x2F).
    const struct {
        std::set<fs::path> expanded;
        std::vector<std::size_t> open;
    } cases[] = {
        {{}, {}},
        {{"/d"}, {}},
        {{"/d", "/d/c", "/d/a"}, {0, 3}},
        {{"/d/a b", "/d/a/b/c", "/d/a/b"}, {1}},          // deeper folders are not rows here
        {{"/d/gone", "/d/x.bvd", "/d/b"}, {2}},           // not listed, or not a folder
        {{"/", "/c", "/d b", "/dd/a", "/e/a", "/d/c"}, {3}},  // beside the folder, not below it
    };
    for (const auto& c : cases) {
        tree.expanded = c.expanded;
        EXPECT_EQ(tree.open_children(listed, "/d"), c.open) << ::testing::PrintToString(c.expanded);
    }
    // The root already ends in its separator and is itself in the open set, yet it is not its own
    // child. "/b/c" being open does not make "/b" open, so only index 0 is returned.
    tree.expanded = {"/", "/a", "/b/c"};
    FsListing root;
    root.entries = {{"a", "/a", true}, {"b", "/b", true}};
    root.folder_at = {{"a", 0}, {"b", 1}};
    EXPECT_EQ(tree.open_children(root, "/"), (std::vector<std::size_t>{0}));
}

// ".." stays as written: if "/home/bob" were a symbolic link, dropping "bob/.." from the text
// could name a different folder.
TEST(PathKey, IgnoresRepeatedSeparatorsAndDotsOnly) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"/home/ana", "/home//ana", true},
        {"/home/ana", "/home/./ana", true},
        {"/home/ana", "/home/ana/", true},
        {"/home/ana", "/home/bob/../ana", false},
        {"/home/ana", "/home/Ana", false},
        {"/", "//", true},
        {"/a", "a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

TEST(FsTree, SeededWithTheWorkingDirectoryAndItsAncestors) {
    const FsTree tree = seeded_fs_tree(fs::path("/home/ana/fotos"));
    // Each ancestor has to be open as well, or the row of the working directory would stay hidden
    // under a closed parent.
    EXPECT_EQ(tree.expanded, (std::set<fs::path>{"/", "/home", "/home/ana", "/home/ana/fotos"}));
    EXPECT_TRUE(tree.is_expanded("/home//ana/"));
    EXPECT_TRUE(seeded_fs_tree(std::nullopt).expanded.empty());
    EXPECT_EQ(seeded_fs_tree(fs::path("/")).expanded, (std::set<fs::path>{"/"}));
}

TEST(FsTree, ToggleOpensAndClosesEveryWritingOfAPath) {
    FsTree tree;
    tree.toggle("/srv/data");
    EXPECT_TRUE(tree.is_expanded("/srv//data/"));
    // Closing through another writing works only if both calls reduce to the same key; with raw
    // paths this would add a second entry and leave the first open.
    tree.toggle("/srv/./data");
    EXPECT_FALSE(tree.is_expanded("/srv/data"));
}

TEST(FsRoots, WorkingDirectorySlashThenVolumesWithoutRepeats) {
    // The working directory is also a mounted volume here: it keeps its first place and is not
    // repeated among the volumes.
    EXPECT_EQ(fs_roots(fs::path("/media/ana/USB"), {"/media/ana/USB", "/media/ana/DISCO"}),
              (std::vector<fs::path>{"/media/ana/USB", "/", "/media/ana/DISCO"}));
    EXPECT_EQ(fs_roots(fs::path("/"), {}), (std::vector<fs::path>{"/"}));
    EXPECT_EQ(fs_roots(std::nullopt, {"/mnt/x"}), (std::vector<fs::path>{"/", "/mnt/x"}));
}

TEST(Volumes, MountedFoldersOfTheUserAndMntMissingPlacesGiveNothing) {
#if defined(__APPLE__)
    GTEST_SKIP() << "Linux's mount places (/media, /run/media, /mnt); macOS's rule is tests/app/volumes_test.cpp";
#endif
    TempDir root;
    EXPECT_TRUE(platform::volume_folders_under(root.path(), "ana").empty());

    fs::create_directories(root / "media/ana/USB");
    fs::create_directories(root / "media/bob/OTRO");
    fs::create_directories(root / "run/media/ana/DISCO");
    fs::create_directories(root / "mnt/datos");
    touch(root / "mnt/nota.txt");
    auto found = platform::volume_folders_under(root.path(), "ana");
    // Under media and run/media only the named user's folders count, so bob's is left out; mnt has
    // no user level, and its plain file is dropped. The order is media, run/media, then mnt.
    EXPECT_EQ(found, (std::vector<fs::path>{root / "media/ana/USB", root / "run/media/ana/DISCO", root / "mnt/datos"}));
}

}  // namespace
}  // namespace bvd
