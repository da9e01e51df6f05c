// The dialogs run as real child processes: a stand-in "zenity"/"kdialog" on PATH records the
// arguments it received and answers like the real one.
#if !defined(__APPLE__)

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/dialogs.h"

namespace bvd::platform {
namespace {

namespace fs = std::filesystem;

// Exercises the save, open and folder dialogs against shell scripts in a temporary directory that
// becomes the whole PATH. A test installs a script, calls answer to choose its output and exit
// status through environment variables, runs a dialog, then compares the arguments the script
// wrote to disk. The process environment is the shared state: EnvVar objects set it and put the
// old values back when destroyed. The script and the desktop name must be in place before the
// dialog runs, and the desktop name before answer is called.
class EnvVar {
public:
    EnvVar(const char* name, const std::string& value) : name_(name) {
        // Copied before setenv, which may invalidate the pointer getenv returned. An empty
        // optional means the variable was unset, so the destructor removes it instead of leaving
        // it empty.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvVar() { old_ ? (void)::setenv(name_, old_->c_str(), 1) : (void)::unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

class DialogSpawnTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "bvd-dialogs-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        fs::create_directory(dir / "bin");
    }
    void TearDown() override { fs::remove_all(dir); }

    // A stand-in that writes its arguments NUL-separated, prints ANSWER and exits with STATUS.
    void install(const std::string& program) {
        const fs::path script = dir / "bin" / program;
        // The temporary stream closes at the end of this statement, so the script is complete
        // before it can be run. An argument cannot contain NUL, so spaces, quotes and newlines
        // inside one survive the recording. The line on stderr shows that such noise must not end
        // up in the answer.
        std::ofstream(script) << "#!/bin/sh\n"
                                 "printf '%s\\0' \"$0\" \"$@\" > \"$BVD_TEST_ARGS\"\n"
                                 "echo 'ruido del toolkit' >&2\n"
                                 "printf '%s' \"$BVD_TEST_ANSWER\"\n"
                                 "exit \"$BVD_TEST_STATUS\"\n";
        ::chmod(script.c_str(), 0755);
    }
    std::vector<std::string> recorded_arguments() {
        std::ifstream in(dir / "args", std::ios::binary);
        std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<std::string> out;
        std::size_t start = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            // Each NUL closes one argument, so two in a row yield an empty string: "a\0\0b\0"
            // gives "a", "" and "b".
            if (all[i] == '\0') {
                out.push_back(all.substr(start, i - start));
                start = i + 1;
            }
        }
        // The script sees its full path as $0; only the file name is kept, so tests can compare
        // with plain "zenity".
        if (!out.empty()) out[0] = fs::path(out[0]).filename().string();
        return out;
    }
    void answer(const std::string& text, int status) {
        // The old objects must restore the original values before new ones are made. Otherwise the
        // new ones would save the test's own values as the originals.
        env.clear();
        env.emplace_back(std::make_unique<EnvVar>("PATH", (dir / "bin").string()));
        env.emplace_back(std::make_unique<EnvVar>("BVD_TEST_ARGS", (dir / "args").string()));
        env.emplace_back(std::make_unique<EnvVar>("BVD_TEST_ANSWER", text));
        env.emplace_back(std::make_unique<EnvVar>("BVD_TEST_STATUS", std::to_string(status)));
        env.emplace_back(std::make_unique<EnvVar>("XDG_CURRENT_DESKTOP", desktop));
    }

    fs::path dir;
    std::string desktop = "GNOME";
    std::vector<std::unique_ptr<EnvVar>> env;
};

TEST_F(DialogSpawnTest, ZenityAnswersAreReadAndArgumentsArriveIntact) {
    install("zenity");
    answer("/home/ana/Informe (versión 2).pdf\n", 0);
    EXPECT_EQ(save_file_dialog("Informe \"final\" $(rm -rf x).pdf"), fs::path("/home/ana/Informe (versión 2).pdf"));
    EXPECT_EQ(recorded_arguments(),
              (std::vector<std::string>{"zenity", "--file-selection", "--save",
                                        "--filename=Informe \"final\" $(rm -rf x).pdf", "--confirm-overwrite"}));

    answer("/media/USB/datos.bvd\n", 0);
    EXPECT_EQ(open_file_dialog("Brimvolder", "bvd"), fs::path("/media/USB/datos.bvd"));
    EXPECT_EQ(recorded_arguments(),
              (std::vector<std::string>{"zenity", "--file-selection", "--file-filter=Brimvolder | *.bvd *.BVD"}));

    answer("/media/USB\n", 0);
    EXPECT_EQ(choose_folder_dialog(), fs::path("/media/USB"));
}

TEST_F(DialogSpawnTest, ANonZeroExitIsACancel) {
    install("zenity");
    answer("", 1);
    EXPECT_EQ(open_file_dialog("Brimvolder", "bvd"), std::nullopt);
    // A path is printed here, yet the exit status decides and the output is discarded.
    answer("/tmp/a-medias\n", 5);
    EXPECT_EQ(save_file_dialog("x"), std::nullopt);
}

TEST_F(DialogSpawnTest, KdeUsesKdialogAndAnyDesktopFallsBackToIt) {
    install("zenity");
    install("kdialog");
    desktop = "KDE";
    answer("/home/ana/x.txt\n", 0);
    EXPECT_EQ(save_file_dialog("x.txt"), fs::path("/home/ana/x.txt"));
    EXPECT_EQ(recorded_arguments(), (std::vector<std::string>{"kdialog", "--getsavefilename", "x.txt"}));

    // With zenity gone, the GNOME setting has to end up at kdialog too.
    fs::remove(dir / "bin" / "zenity");
    desktop = "GNOME";
    answer("/home/ana\n", 0);
    EXPECT_EQ(choose_folder_dialog(), fs::path("/home/ana"));
    EXPECT_EQ(recorded_arguments(), (std::vector<std::string>{"kdialog", "--getexistingdirectory", "."}));
}

TEST_F(DialogSpawnTest, WithNoDialogProgramNothingHappens) {
    answer("", 0);  // PATH holds no dialog program at all
    EXPECT_EQ(open_file_dialog("Brimvolder", "bvd"), std::nullopt);
    EXPECT_EQ(choose_folder_dialog(), std::nullopt);
    EXPECT_EQ(save_file_dialog("x"), std::nullopt);
    // Every script writes this file when it runs, so its absence shows that none was started.
    EXPECT_FALSE(fs::exists(dir / "args"));
}

}  // namespace
}  // namespace bvd::platform

#endif
