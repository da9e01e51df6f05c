// Showing a saved file in the desktop's file manager.
#include "platform/reveal.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace bvd::platform {
namespace {

constexpr const char* FILE_MANAGER = "org.freedesktop.FileManager1";
constexpr const char* FILE_MANAGER_PATH = "/org/freedesktop/FileManager1";
constexpr const char* SHOW_ITEMS = "org.freedesktop.FileManager1.ShowItems";

// Starts the command by name through PATH, its output silenced (the program writes nothing to
// the console), and returns whether it ran and exited with status 0.
bool run_and_wait(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return false;

    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::vector<std::vector<std::string>> reveal_commands(const std::filesystem::path& path) {
    std::string uri = file_uri(path);  // no quote, comma or backslash survives the encoding
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) absolute = path;
    std::filesystem::path folder = absolute.parent_path();
    return {
        {"gdbus", "call", "--session", "--dest", FILE_MANAGER, "--object-path", FILE_MANAGER_PATH, "--method",
         SHOW_ITEMS, "['" + uri + "']", ""},
        {"dbus-send", "--session", "--print-reply", std::string("--dest=") + FILE_MANAGER, FILE_MANAGER_PATH,
         SHOW_ITEMS, "array:string:" + uri, "string:"},
        {"xdg-open", folder.empty() ? std::string("/") : folder.native()},
    };
}

void reveal_in_finder(const std::filesystem::path& path) {
    // The tries run on a thread of their own, which waits for each child so none is left a
    // zombie and the window never waits for a file manager.
    try {
        std::thread([commands = reveal_commands(path)] {
            for (const auto& command : commands) {
                if (run_and_wait(command)) return;
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread: nothing is shown, as with any other failure here.
    }
}

}  // namespace bvd::platform
