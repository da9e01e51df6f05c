// The desktop's own file dialogs, run as child processes with argument lists (never a shell).
// Each call waits for the dialog to close: the dialogs are modal in the frame that opens them.
#include "platform/dialogs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/dialog_commands.h"

extern char** environ;

namespace bvd::platform {
namespace {

std::string_view env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

// Runs the program with its standard output captured; standard input and error go to /dev/null so
// the dialog's toolkit warnings do not reach our console. Nothing when it cannot start.
std::optional<std::filesystem::path> run_dialog(const std::vector<std::string>& args) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;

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
        return std::nullopt;
    }

    std::string output;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(out[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    const int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return read_dialog_answer(exit_status, output);
}

std::optional<std::filesystem::path> show(const DialogRequest& request) {
    // Without PATH, posix_spawnp searches its own default folders; look in the same ones.
    const std::string_view path = std::getenv("PATH") ? env_or_empty("PATH") : "/bin:/usr/bin";
    auto program = pick_dialog_program(env_or_empty("XDG_CURRENT_DESKTOP"), program_on_path("zenity", path),
                                       program_on_path("kdialog", path));
    if (!program) return std::nullopt;  // no dialog program: the button does nothing
    return run_dialog(dialog_arguments(*program, request));
}

}  // namespace

std::optional<std::filesystem::path> open_file_dialog(const std::string& filter_name, const std::string& extension) {
    return show({DialogRequest::Kind::OpenFile, filter_name, extension, {}});
}

std::optional<std::filesystem::path> choose_folder_dialog() {
    return show({DialogRequest::Kind::ChooseFolder, {}, {}, {}});
}

std::optional<std::filesystem::path> save_file_dialog(const std::string& proposed_name) {
    return show({DialogRequest::Kind::SaveFile, {}, {}, proposed_name});
}

}  // namespace bvd::platform
