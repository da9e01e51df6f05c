// Which dialog program runs, with which arguments, and how its answer reads.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "platform/dialog_commands.h"

namespace bvd::platform {
namespace {

using Kind = DialogRequest::Kind;
using Args = std::vector<std::string>;

// Checks the decisions around a file dialog without opening one: the argument list for each
// program, the choice between zenity and kdialog, the reading of the exit status and output, and
// the search for a program on a PATH string. The first three tests are tables of plain values put
// through a single call. The last one needs real files, so it builds a temporary folder and
// searches there.
TEST(DialogArguments, EachDialogOfEachProgram) {
    struct Case {
        DialogProgram program;
        DialogRequest request;
        Args expected;
    };
    // The extension "bvd" becomes two patterns, lower and upper case, and zenity wants the
    // filter's name before the bar while kdialog wants it after. Zenity's suggested name is joined
    // to "--filename=", so a leading dash does no harm there. Kdialog gets the name as an argument
    // of its own, hence the "./" before "--help".
    const Case cases[] = {
        {DialogProgram::Zenity, {Kind::OpenFile, "Brimvolder", "bvd", {}},
         {"zenity", "--file-selection", "--file-filter=Brimvolder | *.bvd *.BVD"}},
        {DialogProgram::Zenity, {Kind::ChooseFolder, {}, {}, {}}, {"zenity", "--file-selection", "--directory"}},
        {DialogProgram::Zenity, {Kind::SaveFile, {}, {}, "informe.pdf"},
         {"zenity", "--file-selection", "--save", "--filename=informe.pdf", "--confirm-overwrite"}},
        // Names travel as one argument each, spaces, quotes and all; no shell ever reads them.
        {DialogProgram::Zenity, {Kind::SaveFile, {}, {}, "Informe \"final\" $(x); 'v2'.pdf"},
         {"zenity", "--file-selection", "--save", "--filename=Informe \"final\" $(x); 'v2'.pdf",
          "--confirm-overwrite"}},
        {DialogProgram::Zenity, {Kind::SaveFile, {}, {}, "--help"},
         {"zenity", "--file-selection", "--save", "--filename=--help", "--confirm-overwrite"}},
        {DialogProgram::Kdialog, {Kind::OpenFile, "Brimvolder", "bvd", {}},
         {"kdialog", "--getopenfilename", ".", "*.bvd *.BVD|Brimvolder"}},
        {DialogProgram::Kdialog, {Kind::ChooseFolder, {}, {}, {}}, {"kdialog", "--getexistingdirectory", "."}},
        {DialogProgram::Kdialog, {Kind::SaveFile, {}, {}, "informe.pdf"},
         {"kdialog", "--getsavefilename", "informe.pdf"}},
        {DialogProgram::Kdialog, {Kind::SaveFile, {}, {}, "Mis notas (2).txt"},
         {"kdialog", "--getsavefilename", "Mis notas (2).txt"}},
        // A name that looks like an option is given as a path in the working folder.
        {DialogProgram::Kdialog, {Kind::SaveFile, {}, {}, "--help"}, {"kdialog", "--getsavefilename", "./--help"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dialog_arguments(c.program, c.request), c.expected) << c.expected.back();
    }
}

TEST(PickDialogProgram, KdeTakesKdialogOthersZenityEachFallsBack) {
    struct Case {
        std::string_view desktop;
        bool zenity, kdialog;
        std::optional<DialogProgram> expected;
    };
    // The desktop is a colon-separated list, and one entry equal to "KDE", in that exact case, is
    // enough to prefer kdialog. The preference gives way when only the other program is present,
    // and with neither there is no value.
    static constexpr Case cases[] = {
        {"GNOME", true, true, DialogProgram::Zenity},
        {"ubuntu:GNOME", true, true, DialogProgram::Zenity},
        {"", true, true, DialogProgram::Zenity},
        {"KDE", true, true, DialogProgram::Kdialog},
        {"Plasma:KDE", true, true, DialogProgram::Kdialog},
        {"KDE", true, false, DialogProgram::Zenity},
        {"GNOME", false, true, DialogProgram::Kdialog},
        {"", false, true, DialogProgram::Kdialog},
        {"KDEX", true, true, DialogProgram::Zenity},  // an entry is matched whole
        {"kde", true, true, DialogProgram::Zenity},
        {"KDE", false, false, std::nullopt},
        {"", false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pick_dialog_program(c.desktop, c.zenity, c.kdialog), c.expected)
            << '"' << c.desktop << "\" zenity=" << c.zenity << " kdialog=" << c.kdialog;
    }
}

TEST(ReadDialogAnswer, ZeroStatusAndALineIsAPath) {
    struct Case {
        int status;
        std::string_view output;
        std::optional<std::filesystem::path> expected;
    };
    // A path needs both a zero status and some text left once one line break is removed: "\n"
    // becomes empty and so gives no path. Spaces inside the name are kept, and output that comes
    // with a non-zero status is ignored.
    const Case cases[] = {
        {0, "/home/ana/datos.bvd\n", "/home/ana/datos.bvd"},
        {0, "/home/ana/datos.bvd", "/home/ana/datos.bvd"},
        {0, "/home/ana/con espacios .txt\n", "/home/ana/con espacios .txt"},
        {0, "/tmp/x\n\n", "/tmp/x\n"},  // only the one line break the program adds is taken off
        {0, "\n", std::nullopt},
        {0, "", std::nullopt},
        {1, "", std::nullopt},     // cancelled
        {1, "/tmp/x\n", std::nullopt},
        {-1, "/tmp/x\n", std::nullopt},  // killed by a signal
        {5, "", std::nullopt},     // zenity's time-out
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_dialog_answer(c.status, c.output), c.expected) << c.status << " \"" << c.output << '"';
    }
}

TEST(ProgramOnPath, FindsExecutableFilesOnly) {
    // mkdtemp writes the final name over the XXXXXX in place, so it needs a writable string, and
    // the folder's path is taken from that string afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "bvd-path-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    std::filesystem::create_directory(dir / "bin");
    { std::ofstream(dir / "bin" / "zenity") << "#!/bin/sh\n"; }
    ::chmod((dir / "bin" / "zenity").c_str(), 0755);
    { std::ofstream(dir / "bin" / "kdialog") << "#!/bin/sh\n"; }  // not executable
    // Directories normally carry execute permission too, so a check of that permission alone would
    // accept this one as a program.
    std::filesystem::create_directory(dir / "bin" / "carpeta");

    // The first entry does not exist, so finding zenity also shows that the search goes on past a
    // missing folder.
    const std::string path = "/nonexistent:" + (dir / "bin").string();
    EXPECT_TRUE(program_on_path("zenity", path));
    EXPECT_FALSE(program_on_path("kdialog", path));
    EXPECT_FALSE(program_on_path("carpeta", path));
    EXPECT_FALSE(program_on_path("zenity", "/nonexistent"));
    // Joined to an entry, an empty name would point at the folder itself, so it must not count as
    // found.
    EXPECT_FALSE(program_on_path("", path));
    // dir/bin/zenity exists and is executable, yet the answer is no: a name containing a slash is
    // not looked up along the path.
    EXPECT_FALSE(program_on_path("bin/zenity", dir.string()));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace bvd::platform
