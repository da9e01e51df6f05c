// Names that would reach the terminal raw: `bvd ls` shows each entry on one line with control
// characters and backslashes escaped, and `bvd extract` takes the path exactly as `ls` showed it.
// A very deep tree is listed as it is walked, in bounded memory.
#include "cli_expect.h"
#include "support/folder_fixture.h"

#include <sys/resource.h>

namespace bvd {
namespace {

using namespace fixtures;
using namespace std::string_literals;
using test_process::run;
using cli_test::BVD;

// Names as a hostile writer may put them in an index (the index is JSON: any character goes).
const std::vector<std::string> HOSTILE = {
    "\x1b]0;owned\x07" "title",   // sets the terminal's title
    "\x1b[2J\x1b[Hclear",          // clears the screen
    "two\nlines",
    "tab\tsize",
    "bell\x07",
    "del\x7f",
    "csi\xc2\x9b" "31m",          // C1 CSI as UTF-8
    "back\\slash",
    "\\x41 not an escape",
    "slash/inside",
    "nul\0inside"s,
    "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d.txt",  // right-to-left
};

struct Store {
    TempDir dir;
    test::FolderRecipe recipe;
    std::filesystem::path pass;
};

// Folder "ctl\x1b[1m" holding every hostile name as a file, and each hostile name as a folder
// at the root holding "x".
void make_store(Store& s) {
    std::uint64_t ino = 2;
    s.recipe.nodes.push_back(test::folder_node(ino++, 1, "ctl\x1b[1m"));
    for (const auto& name : HOSTILE) {
        s.recipe.nodes.push_back(test::file_node(ino, 2, name, bytes_of("content of " + std::to_string(ino))));
        ++ino;
    }
    for (const auto& name : HOSTILE) {
        const std::uint64_t folder = ino++;
        s.recipe.nodes.push_back(test::folder_node(folder, 1, name));
        s.recipe.nodes.push_back(test::file_node(ino, folder, "x", bytes_of("x in " + std::to_string(folder))));
        ++ino;
    }
    test::write_folder(s.dir / "store", s.recipe);
    s.pass = s.dir / "pass";
    write_file(s.pass, bytes_of(s.recipe.passphrase));
}

bool raw_control_byte(const std::string& line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        if ((b < 0x20 && b != '\t') || b == 0x7f) return true;
        if (b == 0xc2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) <= 0x9f) return true;
    }
    return false;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    EXPECT_EQ(start, text.size()) << "output does not end with a line break";
    return lines;
}

TEST(HostileNames, LsShowsEveryEntryOnOneLineWithNothingRaw) {
    Store s;
    make_store(s);
    const auto r = run({BVD, "ls", (s.dir / "store").string(), "--passphrase-file", s.pass.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto lines = lines_of(r.out);
    EXPECT_EQ(lines.size(), s.recipe.nodes.size());
    for (const auto& line : lines) {
        EXPECT_FALSE(raw_control_byte(line)) << line;
        EXPECT_LE(std::count(line.begin(), line.end(), '\t'), 1) << line;
    }
    // A few lines in full: the one documented form.
    const auto has = [&lines](const std::string& start) {
        return std::any_of(lines.begin(), lines.end(), [&start](const std::string& line) { return line.rfind(start, 0) == 0; });
    };
    EXPECT_TRUE(has("ctl\\x1b[1m/"));
    EXPECT_TRUE(has("  two\\x0alines\t"));
    EXPECT_TRUE(has("  back\\\\slash\t"));
    EXPECT_TRUE(has("  slash\\x2finside\t"));
    EXPECT_TRUE(has("  nul\\x00inside\t"));
    EXPECT_TRUE(has("two\\x0alines/"));
}

// Each file, by the path `ls` showed for it (indentation gives the folder), extracts its own bytes.
TEST(HostileNames, ExtractTakesThePathLsShowed) {
    Store s;
    make_store(s);
    const auto listed = run({BVD, "ls", (s.dir / "store").string(), "--passphrase-file", s.pass.string()});
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    std::vector<std::string> folders;  // the shown path of the folder at each depth
    int extracted = 0;
    for (const auto& line : lines_of(listed.out)) {
        const std::size_t depth = line.find_first_not_of(' ') / 2;
        folders.resize(depth);
        std::string shown = line.substr(2 * depth);
        const std::string prefix = depth == 0 ? "" : folders.back() + "/";
        if (shown.back() == '/') {
            folders.push_back(prefix + shown.substr(0, shown.size() - 1));
            continue;
        }
        const std::string path = prefix + shown.substr(0, shown.find('\t'));
        SCOPED_TRACE(path);
        const auto r = run({BVD, "extract", (s.dir / "store").string(), path, "-o", "-", "--passphrase-file", s.pass.string()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(r.out.rfind("content of ", 0) == 0 || r.out.rfind("x in ", 0) == 0) << r.out;
        ++extracted;
    }
    EXPECT_EQ(extracted, static_cast<int>(2 * HOSTILE.size()));
}

TEST(HostileNames, ExtractRefusesABadEscape) {
    Store s;
    make_store(s);
    for (const std::string path : {"back\\slash", "tab\\t", "x\\x4"}) {
        SCOPED_TRACE(path);
        const auto r = run({BVD, "extract", (s.dir / "store").string(), path, "-o", "-", "--passphrase-file", s.pass.string()});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "bvd: bad escape in the path: a backslash starts \\\\ or \\xHH\n");
        EXPECT_TRUE(r.out.empty());
    }
}

#ifndef __SANITIZE_ADDRESS__
// 40,000 folders each inside the last: all lines together come to 1.6 GB of indentation, all paths
// to 1.6 GB of names. Listed and verified as walked, they pass through far less memory than that.
TEST(HostileNames, LsOfAVeryDeepTreeStaysInBoundedMemory) {
    constexpr std::uint64_t DEPTH = 40'000;
    TempDir dir;
    test::FolderRecipe recipe;
    recipe.nodes.reserve(DEPTH + 1);
    for (std::uint64_t i = 0; i < DEPTH; ++i) recipe.nodes.push_back(test::folder_node(i + 2, i + 1, "d"));
    recipe.nodes.push_back(test::file_node(DEPTH + 2, DEPTH + 1, "bottom.txt", bytes_of("fondo")));
    test::write_folder(dir / "store", recipe);
    write_file(dir / "pass", bytes_of(recipe.passphrase));
    // 256 MiB of address space: the program, its libraries and the open store fit with room to spare.
    const std::string script =
#if defined(__APPLE__)
        // macOS does not enforce the limit and a shell may refuse it: asked for, never required.
        "{ ulimit -v 262144 2>/dev/null; true; } && { \"$0\" ls \"$1\" --passphrase-file \"$2\"; echo \"exit $?\" >&2; } | tail -n 1 &&"
        " \"$0\" verify \"$1\" --passphrase-file \"$2\"; echo \"verify $?\" >&2";
#else
        "ulimit -v 262144 && { \"$0\" ls \"$1\" --passphrase-file \"$2\"; echo \"exit $?\" >&2; } | tail -n 1 &&"
        " \"$0\" verify \"$1\" --passphrase-file \"$2\"; echo \"verify $?\" >&2";
#endif
    const auto r = run({"/bin/sh", "-c", script, BVD, (dir / "store").string(), (dir / "pass").string()});
    EXPECT_EQ(r.err, "exit 0\nverify 0\n");
    EXPECT_EQ(r.out, std::string(2 * DEPTH, ' ') + "bottom.txt\t5\n");
}
#endif

}  // namespace
}  // namespace bvd
