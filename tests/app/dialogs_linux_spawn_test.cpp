// The dialogs run as real child processes: a stand-in "zenity"/"kdialog" on PATH records the
// arguments it received and answers like the real one. A poll never waits for the child.
#if !defined(__APPLE__)

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <fstream>
#include <iterator>

#include "platform/dialogs.h"

namespace bvd::platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Polls as the frame loop does until the dialog answers (at most 20 s), and the longest poll.
struct Polled {
    std::optional<DialogAnswer> answer;
    int polls = 0;
    Clock::duration longest_poll{};
};
int polls_while_open(const Polled& polled) { return polled.polls - 1; }
Polled poll_until_answer(OpenDialog& dialog) {
    Polled out;
    const auto give_up = Clock::now() + std::chrono::seconds(20);
    while (!out.answer && Clock::now() < give_up) {
        const auto before = Clock::now();
        out.answer = dialog.poll();
        out.longest_poll = std::max(out.longest_poll, Clock::now() - before);
        ++out.polls;
        if (!out.answer) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return out;
}
std::optional<fs::path> ask(const DialogRequest& request) {
    auto dialog = show_dialog(request);
    auto polled = poll_until_answer(*dialog);
    EXPECT_TRUE(polled.answer.has_value()) << "the dialog never answered";
    EXPECT_EQ(dialog->poll(), std::nullopt) << "an answer is given once";
    return polled.answer ? polled.answer->path : std::nullopt;
}
std::optional<fs::path> save_file_dialog(const std::string& name) { return ask(DialogRequest::save_file(name)); }
std::optional<fs::path> open_file_dialog(const std::string& filter, const std::string& extension) {
    return ask(DialogRequest::open_file(filter, extension));
}
std::optional<fs::path> choose_folder_dialog() { return ask(DialogRequest::choose_folder()); }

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

    // A stand-in that writes its arguments NUL-separated, prints ANSWER and exits with STATUS;
    // `body` runs first (a wait, a flood).
    void install(const std::string& program, const std::string& body = "") {
        const fs::path script = dir / "bin" / program;
        std::ofstream(script) << "#!/bin/sh\n"
                                 "printf '%s\\0' \"$0\" \"$@\" > \"$BVD_TEST_ARGS\"\n"
                                 "echo $$ > \"$BVD_TEST_ARGS.pid\"\n"
                                 "echo 'ruido del toolkit' >&2\n"
                              << body
                              << "printf '%s' \"$BVD_TEST_ANSWER\"\n"
                                 "exit \"$BVD_TEST_STATUS\"\n";
        ::chmod(script.c_str(), 0755);
    }
    pid_t dialog_pid() {
        pid_t pid = 0;
        for (int i = 0; i < 400 && pid == 0; ++i) {
            std::ifstream(dir / "args.pid") >> pid;
            if (pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return pid;
    }
    std::vector<std::string> recorded_arguments() {
        std::ifstream in(dir / "args", std::ios::binary);
        std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<std::string> out;
        std::size_t start = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i] == '\0') {
                out.push_back(all.substr(start, i - start));
                start = i + 1;
            }
        }
        if (!out.empty()) out[0] = fs::path(out[0]).filename().string();
        return out;
    }
    void answer(const std::string& text, int status) {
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

TEST_F(DialogSpawnTest, AnOpenDialogIsPolledWithoutWaitingAndAnswersOnceClosed) {
    // A user who takes a second and a half: the window polls about every frame meanwhile.
    install("zenity", "/usr/bin/sleep 1.5\n");
    answer("/home/ana/lento.bvd\n", 0);
    const auto opened = Clock::now();
    auto dialog = show_dialog(DialogRequest::open_file("Brimvolder", "bvd"));
    EXPECT_LT(Clock::now() - opened, std::chrono::milliseconds(500)) << "showing it waited for it";
    auto polled = poll_until_answer(*dialog);
    ASSERT_TRUE(polled.answer.has_value());
    EXPECT_EQ(polled.answer->path, fs::path("/home/ana/lento.bvd"));
    EXPECT_GE(Clock::now() - opened, std::chrono::milliseconds(1400));
    EXPECT_GT(polls_while_open(polled), 50) << "polls found it open";
    EXPECT_LT(polled.longest_poll, std::chrono::milliseconds(50)) << "a poll waited for the child";
}

TEST_F(DialogSpawnTest, DroppingAnOpenDialogEndsItsProcess) {
    install("zenity", "exec /usr/bin/sleep 30\n");
    answer("/nunca\n", 0);
    auto dialog = show_dialog(DialogRequest::save_file("x"));
    const pid_t pid = dialog_pid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(dialog->poll(), std::nullopt);
    const auto dropped = Clock::now();
    dialog.reset();
    EXPECT_LT(Clock::now() - dropped, std::chrono::seconds(2));
    // Ended and reaped by us: no such process is left, not even a zombie.
    EXPECT_NE(::kill(pid, 0), 0);
}

TEST_F(DialogSpawnTest, AChildThatTalksTooMuchOrIsKilledIsACancel) {
    // 1 MiB of output in place of a path: read on (the child is never left blocked), then refused.
    install("zenity", "/usr/bin/head -c 1048576 /dev/zero | /usr/bin/tr '\\0' a\n");
    answer("/tmp/x\n", 0);
    EXPECT_EQ(save_file_dialog("x"), std::nullopt);

    install("zenity", "kill -9 $$\n");
    answer("/tmp/x\n", 0);
    EXPECT_EQ(open_file_dialog("Brimvolder", "bvd"), std::nullopt);
}

}  // namespace
}  // namespace bvd::platform

#endif
