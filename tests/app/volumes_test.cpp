// macOS's /Volumes rule over a temporary root (it needs no Apple system): what is shown as a
// volume, and the start-up disk that /Volumes lists as a link to "/" left out.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "platform/volumes.h"
#include "support/fixture_writer.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;
using fixtures::TempDir;

enum class Kind { Folder, File, LinkToRoot, LinkToFolder, LinkToFile, BrokenLink, Fifo };

TEST(MacVolumes, FoldersOnlyWithoutHiddenNamesOrTheStartupDisk) {
    TempDir root;
    EXPECT_TRUE(platform::volumes_in(root / "Volumes", root.path()).empty()) << "no /Volumes at all";
    fs::create_directories(root / "Volumes");
    fs::create_directories(root / "elsewhere/red");
    std::ofstream(root / "elsewhere/nota.txt") << "x";

    const std::string long_name = std::string(250, 'a') + ".disk";  // 255 bytes
    const std::string long_cjk = [] {
        std::string s;
        for (int i = 0; i < 85; ++i) s += "卷";  // 255 bytes of three-byte characters
        return s;
    }();
    struct Entry {
        std::string name;
        Kind kind;
        bool shown;
    };
    const Entry entries[] = {
        {"USB", Kind::Folder, true},
        {"Macintosh HD", Kind::LinkToRoot, false},          // absolute link to the root
        {"Otro nombre del disco", Kind::LinkToRoot, false},  // the same disk under any name
        {"Disco de red", Kind::LinkToFolder, true},
        {".Trashes", Kind::Folder, false},
        {".oculto", Kind::LinkToFolder, false},
        {"nota.txt", Kind::File, false},
        {"enlace a nota", Kind::LinkToFile, false},
        {"roto", Kind::BrokenLink, false},
        {"tubo", Kind::Fifo, false},
        {"Año — copia ñ", Kind::Folder, true},
        {long_name, Kind::Folder, true},
        {long_cjk, Kind::Folder, true},
    };
    std::vector<fs::path> expected;
    for (const Entry& e : entries) {
        const fs::path at = root / "Volumes" / e.name;
        switch (e.kind) {
            case Kind::Folder: fs::create_directory(at); break;
            case Kind::File: std::ofstream(at) << "x"; break;
            case Kind::LinkToRoot:
                // One absolute, one relative: both name the root.
                fs::create_directory_symlink(e.name == "Macintosh HD" ? root.path() : fs::path(".."), at);
                break;
            case Kind::LinkToFolder: fs::create_directory_symlink(root / "elsewhere/red", at); break;
            case Kind::LinkToFile: fs::create_symlink(root / "elsewhere/nota.txt", at); break;
            case Kind::BrokenLink: fs::create_symlink(root / "nowhere", at); break;
            case Kind::Fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
        }
        if (e.shown) expected.push_back(at);
    }

    std::vector<fs::path> found = platform::volumes_in(root / "Volumes", root.path());
    // Listing order is the file system's: compare as sets, then check nothing came twice.
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end());
}

TEST(MacVolumes, TheRootItselfIsTheStartupDiskWhateverItsSpelling) {
    TempDir root;
    fs::create_directories(root / "Volumes/USB");
    fs::create_directory_symlink(root.path(), root / "Volumes/Macintosh HD");
    const fs::path spellings[] = {root.path(), root.path() / ".", root / "Volumes/..", root / "Volumes/Macintosh HD"};
    for (const fs::path& system_root : spellings) {
        EXPECT_EQ(platform::volumes_in(root / "Volumes", system_root), (std::vector<fs::path>{root / "Volumes/USB"}))
            << system_root;
    }
    // Another root: the link is a volume like any other folder.
    TempDir other;
    auto found = platform::volumes_in(root / "Volumes", other.path());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<fs::path>{root / "Volumes/Macintosh HD", root / "Volumes/USB"}));
}

}  // namespace
}  // namespace bvd
