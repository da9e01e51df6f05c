// `bvd export` run as a program: every protected-folder vector's tree and bytes, the damaged-blobs
// vector, a second export onto the same folder, names that cannot be file names here, entries already
// in the output folder, and an output folder inside the store.
#include "cli_expect.h"
#include "support/folder_fixture.h"

#include <sys/stat.h>

namespace bvd {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;
using namespace std::string_literals;
using test_process::run;
using cli_test::BVD;
using cli_test::VECTORS;

const std::string USAGE = "usage: bvd export FOLDER -o DIR [--passphrase-file FILE] [--quiet]\n";

// The folder on disk as tree lines (the vectors' form), sizes being the files' real sizes.
void disk_tree(const fs::path& dir, std::size_t depth, std::vector<std::string>& lines) {
    // Each pair holds the name and whether it is a folder. They are collected first because
    // directory_iterator gives no fixed order, and the result is compared line by line with the
    // manifest's tree.
    std::vector<std::pair<std::string, bool>> entries;
    for (const auto& e : fs::directory_iterator(dir)) entries.emplace_back(e.path().filename().string(), e.is_directory());
    // Folders come before files, and names within each group are compared as plain strings,
    // without any locale: "B9" sorts before "a.txt".
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second;
        return a.first < b.first;
    });
    for (const auto& [name, is_dir] : entries) {
        // Two spaces a level: a folder "Zeta" at the top gives "Zeta/", and a 5-byte "x" inside it
        // gives two spaces, "x", a tab and "5".
        const std::string indent(2 * depth, ' ');
        if (is_dir) {
            lines.push_back(indent + name + "/");
            // Recursing right after the folder's own line puts its contents directly beneath it,
            // before its next sibling.
            disk_tree(dir / name, depth + 1, lines);
        } else {
            lines.push_back(indent + name + "\t" + std::to_string(fs::file_size(dir / name)));
        }
    }
}

std::vector<std::string> disk_tree(const fs::path& dir) {
    std::vector<std::string> lines;
    disk_tree(dir, 0, lines);
    return lines;
}

// One level only, and sorted for comparison. Hidden names are listed too, so a temporary file left
// behind shows up.
std::vector<std::string> entries_of(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Text after the last newline is dropped: "a\nb\nc" gives "a" and "b". Empty text gives no
    // lines at all, so callers taking back() need output that holds at least one newline.
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    return lines;
}

// `expect` has either "open_error" (or its "_prefix" form), when the store cannot be opened, or
// "files" with an outcome for each path and perhaps a "tree". `dir` is relative to VECTORS.
struct Vector {
    std::string dir;
    Bytes passphrase;
    nlohmann::json expect;
};
void PrintTo(const Vector& v, std::ostream* os) { *os << v.dir; }

std::vector<Vector> vault_vectors() {
    std::vector<Vector> cases;
    for (const auto& e : cli_test::manifest_entries("vault"))
        cases.push_back({e.at("dir").get<std::string>(), cli_test::passphrase_of(e), e.at("expect")});
    return cases;
}

class ExportVectors : public testing::TestWithParam<Vector> {};

TEST_P(ExportVectors, ReproducesTheTreeAndEveryFileOrReportsEachFailure) {
    const auto& c = GetParam();
    TempDir dir;
    write_file(dir / "pass", c.passphrase);
    const fs::path out = dir / "out";
    const auto r = run({BVD, "export", (VECTORS / c.dir).string(), "-o", out.string(), "--passphrase-file", (dir / "pass").string()});
    EXPECT_TRUE(r.out.empty()) << r.out;
    // When the store does not open, the export must stop before it creates the output folder, and
    // there are no per-file outcomes to check.
    if (c.expect.contains("open_error") || c.expect.contains("open_error_prefix")) {
        EXPECT_EQ(r.exit_code, 1);
        cli_test::expect_failure_line(r.err, c.expect, "open_error");
        EXPECT_FALSE(fs::exists(out));
        return;
    }
    bool damaged = false;
    // The object is kept in a named variable because items() refers to it without owning it;
    // calling items() on the temporary would leave the loop reading a destroyed object. Without
    // "files" the loop is empty and the export must succeed.
    const nlohmann::json files = c.expect.value("files", nlohmann::json::object());
    for (const auto& [path, outcome] : files.items()) {
        SCOPED_TRACE(path);
        if (outcome.contains("sha256")) {
            EXPECT_EQ(sha256_hex(read_file(out / path)), outcome.at("sha256").get<std::string>());
        } else {
            // One listed failure is enough to change the expected status from 0 to 1 and to
            // require a closing count.
            damaged = true;
            EXPECT_FALSE(fs::exists(out / path));  // nothing partial
            // The search accepts both forms: "read_error" holds the full text and
            // "read_error_prefix" its beginning. The path in front ties the message to this file.
            const std::string wanted = "bvd: " + path + ": " + outcome.value("read_error", outcome.value("read_error_prefix", ""s));
            EXPECT_NE(r.err.find(wanted), std::string::npos) << r.err;
        }
    }
    // The whole listing is compared, so a surplus entry fails as surely as a missing one.
    if (c.expect.contains("tree")) EXPECT_EQ(disk_tree(out), c.expect.at("tree").get<std::vector<std::string>>());
    if (!damaged) {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        return;
    }
    // Each failure is one line naming the file; the last line counts them (the store may hold files
    // the manifest does not list).
    EXPECT_EQ(r.exit_code, 1);
    const auto lines = lines_of(r.err);
    ASSERT_FALSE(lines.empty());
    // The output folder did not exist before this run, so the regular files in it are exactly
    // those written; folders are not counted. With 3 files on disk and 3 lines on standard error,
    // the last must read "bvd: 3 written, 2 failed, 0 skipped".
    std::size_t on_disk = 0;
    for (const auto& e : fs::recursive_directory_iterator(out)) on_disk += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(lines.back(), "bvd: " + std::to_string(on_disk) + " written, " + std::to_string(lines.size() - 1) +
                                " failed, 0 skipped");
}

// The full path goes into the name, unlike the container cases: "vaults/top" becomes "vaults_top".
INSTANTIATE_TEST_SUITE_P(Manifest, ExportVectors, testing::ValuesIn(vault_vectors()),
                         [](const auto& info) { return cli_test::as_test_name(info.param.dir); });

// A store built for one test. Fill recipe.nodes, call write(), then export_to(): the export reads
// what write() put on disk, so later changes to the recipe have no effect. The store and the
// passphrase file sit side by side in `dir`, leaving room for an output folder next to them.
struct Store {
    TempDir dir;
    test::FolderRecipe recipe;
    fs::path root() const { return dir / "store"; }
    fs::path pass() const { return dir / "pass"; }
    void write() {
        test::write_folder(root(), recipe);
        write_file(pass(), bytes_of(recipe.passphrase));
    }
    test_process::Outcome export_to(const fs::path& out) const {
        return run({BVD, "export", root().string(), "-o", out.string(), "--passphrase-file", pass().string()});
    }
};

// The edit and the removal between the two runs tell the cases apart: an existing file must keep
// its changed bytes, while a missing one must be written again.
TEST(ExportCommand, ASecondExportReplacesNothing) {
    TempDir dir;
    write_file(dir / "pass", bytes_of("correct horse battery staple"));
    const std::string top = (VECTORS / "vaults/top").string();
    const fs::path out = dir / "out";
    const auto first = run({BVD, "export", top, "-o", out.string(), "--passphrase-file", (dir / "pass").string()});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    write_file(out / "a.txt", bytes_of("my own edit"));
    fs::remove(out / "B9");  // a file gone from the output comes back
    const auto before = disk_tree(out);

    const auto second = run({BVD, "export", top, "-o", out.string(), "--passphrase-file", (dir / "pass").string()});
    // Skipping alone is enough for status 1, even with no failure.
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_EQ(read_file(out / "a.txt"), bytes_of("my own edit"));
    EXPECT_TRUE(fs::exists(out / "B9"));
    const auto lines = lines_of(second.err);
    // The one written is B9 and the five skipped are the other files. Folders that already exist
    // are entered and not counted.
    EXPECT_EQ(lines.back(), "bvd: 1 written, 0 failed, 5 skipped");
    EXPECT_NE(second.err.find("bvd: a.txt: skipped: a file is already there, left as it was\n"), std::string::npos);
    EXPECT_NE(second.err.find("bvd: Zeta/informe.pdf: skipped: a file is already there"), std::string::npos);
}

TEST(ExportCommand, NamesThatCannotBeFileNamesHereAreSkippedAndReported) {
    Store s;
    // Inode 1 is the root, and the first two numbers of a node are its own and its parent's. The
    // `s` suffix on the NUL name matters: without it the string would end at "nul". Inodes 4 and 7
    // share the name "..", so just one of them reaches the export.
    s.recipe.nodes = {
        test::file_node(2, 1, "", bytes_of("empty name")),
        test::file_node(3, 1, ".", bytes_of("dot")),
        test::file_node(4, 1, "..", bytes_of("dot dot")),
        test::file_node(5, 1, "a/b", bytes_of("slash")),
        test::file_node(6, 1, "nul\0x"s, bytes_of("nul")),
        test::folder_node(7, 1, ".."),
        test::file_node(8, 7, "escaped.txt", bytes_of("under ..")),
        test::file_node(9, 1, "fine\x1b[2J.txt", bytes_of("fine")),
    };
    s.write();
    const auto r = s.export_to(s.dir / "out");
    EXPECT_EQ(r.exit_code, 1);
    // Had the folder ".." been followed, escaped.txt would have landed here, beside "out".
    EXPECT_EQ(s.dir.entries(), (std::vector<std::string>{"out", "pass", "store"}));  // nothing beside the output
    // The escape character is legal in a file name here, so it is kept byte for byte on disk.
    EXPECT_EQ(entries_of(s.dir / "out"), std::vector<std::string>{"fine\x1b[2J.txt"});
    // In messages a slash or NUL inside a name is spelled \x2f or \x00, and the empty name leaves
    // nothing between the two colons. The six skipped are the empty name, ".", "a/b", the NUL
    // name, the folder ".." and escaped.txt inside it; the file ".." was displaced and is not
    // counted.
    for (const std::string line : {"bvd: : skipped: an empty name cannot be a file name",
                                   "bvd: .: skipped: \".\" and \"..\" cannot be file names",
                                   "bvd: a\\x2fb: skipped: a name holding \"/\" cannot be a file name",
                                   "bvd: nul\\x00x: skipped: a name holding NUL cannot be a file name",
                                   // the later ".." won the name; the folder ".." counts beside its file
                                   "bvd: 1 written, 0 failed, 6 skipped"})
        EXPECT_NE(r.err.find(line + "\n"), std::string::npos) << line << "\n" << r.err;
}

TEST(ExportCommand, EntriesAlreadyInTheOutputAreLeftAlone) {
    Store s;
    s.recipe.nodes = {
        test::file_node(2, 1, "link.txt", bytes_of("new")),
        test::folder_node(3, 1, "linked"),
        test::file_node(4, 3, "inside.txt", bytes_of("new")),
        test::folder_node(5, 1, "kept"),
        test::file_node(6, 5, "added.txt", bytes_of("added")),
    };
    s.write();
    const fs::path out = s.dir / "out", elsewhere = s.dir / "elsewhere";
    fs::create_directories(out / "kept");
    fs::create_directories(elsewhere);
    write_file(elsewhere / "target.txt", bytes_of("target"));
    // Both links lead out of the output folder. Writing through link.txt would overwrite
    // target.txt, and treating "linked" as a folder would put inside.txt into `elsewhere`; the
    // checks on `elsewhere` below catch either.
    fs::create_symlink(elsewhere / "target.txt", out / "link.txt");
    fs::create_directory_symlink(elsewhere, out / "linked");

    const auto r = s.export_to(out);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(read_file(elsewhere / "target.txt"), bytes_of("target"));
    EXPECT_EQ(entries_of(elsewhere), std::vector<std::string>{"target.txt"});
    EXPECT_TRUE(fs::is_symlink(out / "link.txt"));
    EXPECT_EQ(read_file(out / "kept" / "added.txt"), bytes_of("added"));  // an existing folder takes new files
    EXPECT_NE(r.err.find("bvd: link.txt: skipped: a file is already there"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("bvd: linked: skipped: something that is not a folder is already there"), std::string::npos) << r.err;
    // The three are link.txt, "linked" and inside.txt, which has nowhere to go once its folder is
    // skipped. The one written is added.txt.
    EXPECT_EQ(lines_of(r.err).back(), "bvd: 1 written, 0 failed, 3 skipped");  // the folder "linked" too
}

TEST(ExportCommand, ModificationTimesComeFromTheIndex) {
    TempDir dir;
    write_file(dir / "pass", bytes_of("correct horse battery staple"));
    const fs::path folder = VECTORS / "vaults/top";
    ASSERT_EQ(run({BVD, "export", folder.string(), "-o", (dir / "out").string(), "--passphrase-file", (dir / "pass").string()}).exit_code, 0);
    auto vault = open_vault(folder, bytes_of("correct horse battery staple"));
    ASSERT_TRUE(vault.ok());
    std::vector<std::string> names;
    int checked = 0;
    walk_tree(*vault, [&](const TreeStep& step) {
        // `names` holds the path down to the current entry. Cutting it to the entry's depth drops
        // what remains of the previous branch: after Zeta (depth 0) and informe.pdf (depth 1), the
        // next entry at depth 0 starts again from an empty list. This relies on a folder being
        // visited before its contents.
        names.resize(step.depth);
        names.emplace_back(step.entry.name);
        fs::path p = dir / "out";
        for (const auto& n : names) p /= n;
        struct stat st {};
        // lstat looks at the entry itself, so a link in its place could not pass with its target's
        // time. The comparison is in whole seconds.
        EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
        EXPECT_EQ(static_cast<std::uint64_t>(st.st_mtime), step.entry.mtime) << p;
        ++checked;
        return true;
    });
    // The checks sit inside the callback, so a walk that visited nothing would pass without this
    // count.
    EXPECT_EQ(checked, 9);
}

// More files than wait for one sync: every batch lands, and a folder's time is set only after the
// last of its files got its name (naming a file changes it).
TEST(ExportCommand, ManyBatchesLandWithTheirBytesAndFolderTimes) {
    Store s;
    // Numbering starts at 2 because 1 is the root.
    std::uint64_t ino = 2;
    std::vector<std::pair<fs::path, Bytes>> files;
    for (const std::string folder : {"uno", "dos"}) {
        const std::uint64_t folder_ino = ino++;
        s.recipe.nodes.push_back(test::folder_node(folder_ino, 1, folder));
        for (int i = 0; i < 150; ++i) {
            // Sizes run from 0 (i = 0, an empty file) up to 499 and wrap: i = 71 gives 497, i = 72
            // gives 4. Files with the same i in the two folders have equal sizes, but their inode
            // numbers differ by 151, so pattern() gets a different second argument for each.
            Bytes content = pattern(static_cast<std::size_t>(i * 7 % 500), static_cast<std::uint8_t>(ino));
            // This copy must come before the next statement, which moves `content` away.
            files.emplace_back(fs::path(folder) / ("f" + std::to_string(i)), content);
            s.recipe.nodes.push_back(test::file_node(ino++, folder_ino, "f" + std::to_string(i), std::move(content)));
        }
    }
    // A root file listed after both folders brings the total to 301.
    s.recipe.nodes.push_back(test::file_node(ino++, 1, "last", bytes_of("after both folders")));
    files.emplace_back("last", bytes_of("after both folders"));
    s.write();
    const fs::path out = s.dir / "out";
    const auto r = s.export_to(out);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const auto& [name, content] : files) EXPECT_EQ(read_file(out / name), content) << name;
    for (const std::string folder : {"uno", "dos"}) {
        // entries_of includes hidden names, so a leftover temporary would push the count past 150.
        EXPECT_EQ(entries_of(out / folder).size(), 150u);  // no temporary left behind
        struct stat st {};
        ASSERT_EQ(::lstat((out / folder).c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, 0) << folder;  // the fixture records none for folders
    }
}

TEST(ExportCommand, NeverWritesIntoTheStore) {
    Store s;
    s.recipe.nodes = {test::file_node(2, 1, "a.txt", bytes_of("a"))};
    s.write();
    const auto before = entries_of(s.root());
    // The store itself, a folder already in it, and a path whose last two levels do not exist yet.
    // The last has to be recognised before anything is created, or "new" would show up in the
    // listing compared below.
    for (const fs::path out : {s.root(), s.root() / "blobs", s.root() / "new" / "deeper"}) {
        SCOPED_TRACE(out);
        const auto r = s.export_to(out);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "bvd: the output folder is inside the protected folder itself\n");
        EXPECT_EQ(entries_of(s.root()), before);
    }
}

TEST(ExportCommand, BadCommandLinesExitTwoWithTheUsageLine) {
    TempDir dir;
    write_file(dir / "pass", bytes_of("x"));
    const std::string folder = (VECTORS / "vaults/top").string(), out = (dir / "out").string(), pf = (dir / "pass").string();
    // "--json" stands for an option that export does not take. The last line is complete, but
    // without a passphrase file it would need a terminal, which the child does not have.
    cli_test::expect_usage_errors({{"export"},
                                   {"export", folder, "--passphrase-file", pf},                 // no -o
                                   {"export", "-o", out, "--passphrase-file", pf},              // no folder
                                   {"export", folder, folder, "-o", out, "--passphrase-file", pf},
                                   {"export", folder, "-o", out, "--json", "--passphrase-file", pf},
                                   {"export", folder, "-o", out}},                              // no terminal
                                  USAGE);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"pass"});
}

}  // namespace
}  // namespace bvd
