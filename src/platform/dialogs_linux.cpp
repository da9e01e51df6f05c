// The desktop's own file dialogs, run as child processes with argument lists (never a shell). The
// child is started and left running; each poll reads what it has written so far without waiting
// and asks whether it has ended, so the window keeps drawing and answering the desktop meanwhile.
#include "platform/dialogs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/dialog_commands.h"

extern char** environ;

namespace bvd::platform {
namespace {

// A chosen path is at most a few KiB; a child that writes more is not a file dialog answering.
constexpr std::size_t ANSWER_LIMIT = 64 * 1024;

std::string_view env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

// Answers at its first poll: the dialog could not be shown.
class NoDialog final : public OpenDialog {
public:
    std::optional<DialogAnswer> poll() override {
        if (answered_) return std::nullopt;
        answered_ = true;
        return DialogAnswer{};
    }

private:
    bool answered_ = false;
};

class ChildDialog final : public OpenDialog {
public:
    ChildDialog(pid_t pid, int output) : pid_(pid), output_(output) {}
    ~ChildDialog() override {
        if (pid_ > 0) {
            // Dropped while open (the window is closing): the dialog has nothing to save.
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        if (output_ >= 0) ::close(output_);
    }

    std::optional<DialogAnswer> poll() override {
        if (pid_ <= 0) return std::nullopt;
        drain();
        int status = 0;
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == 0 || (ended < 0 && errno == EINTR)) return std::nullopt;  // still open
        // What it wrote before ending is in the pipe. A helper it started may still hold the
        // pipe open: what is there now is all that is taken, without waiting for the end.
        drain();
        pid_ = -1;
        ::close(output_);
        output_ = -1;
        // Reaped elsewhere (ended < 0), killed by a signal, or talking too much: a cancel.
        if (ended < 0 || !WIFEXITED(status) || overflow_) return DialogAnswer{};
        return DialogAnswer{read_dialog_answer(WEXITSTATUS(status), text_)};
    }

private:
    void drain() {
        char buffer[4096];
        while (true) {
            const ssize_t n = ::read(output_, buffer, sizeof buffer);
            if (n > 0) {
                if (text_.size() + static_cast<std::size_t>(n) > ANSWER_LIMIT) {
                    overflow_ = true;  // read on and drop it, so the child is never left blocked
                } else {
                    text_.append(buffer, static_cast<std::size_t>(n));
                }
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            return;  // 0: the end; EAGAIN: nothing more for now
        }
    }

    pid_t pid_;
    int output_;
    std::string text_;
    bool overflow_ = false;
};

// Starts the program with its standard output on a pipe we read without blocking; standard input
// and error go to /dev/null so the dialog's toolkit warnings do not reach our console.
std::unique_ptr<OpenDialog> spawn_dialog(const std::vector<std::string>& args) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::make_unique<NoDialog>();
    // Only our end: the child's standard output stays an ordinary blocking pipe.
    if (::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return std::make_unique<NoDialog>();
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);  // dup2 clears close-on-exec
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return std::make_unique<NoDialog>();
    }
    return std::make_unique<ChildDialog>(pid, out[0]);
}

}  // namespace

std::unique_ptr<OpenDialog> show_dialog(const DialogRequest& request) {
    // Without PATH, posix_spawnp searches its own default folders; look in the same ones.
    const std::string_view path = std::getenv("PATH") ? env_or_empty("PATH") : "/bin:/usr/bin";
    auto program = pick_dialog_program(env_or_empty("XDG_CURRENT_DESKTOP"), program_on_path("zenity", path),
                                       program_on_path("kdialog", path));
    if (!program) return std::make_unique<NoDialog>();  // no dialog program: the button does nothing
    return spawn_dialog(dialog_arguments(*program, request));
}

}  // namespace bvd::platform
