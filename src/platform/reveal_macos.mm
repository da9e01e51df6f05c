// Showing a saved file in Finder: `open -R PATH`.
#include "platform/reveal.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace bvd::platform {

std::string file_uri(const std::filesystem::path& path) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : std::filesystem::absolute(path).native()) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            uri.push_back(static_cast<char>(c));
        } else {
            uri.push_back('%');
            uri.push_back(HEX[c >> 4]);
            uri.push_back(HEX[c & 0x0F]);
        }
    }
    return uri;
}

std::vector<std::vector<std::string>> reveal_commands(const std::filesystem::path& path) {
    return {{"open", "-R", path.native()}};
}

void reveal_in_finder(const std::filesystem::path& path) {
    std::string target = path.native();
    char* argv[] = {const_cast<char*>("open"), const_cast<char*>("-R"), target.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "open", nullptr, nullptr, argv, environ) != 0) return;
    // Never waited for by the window; a detached thread collects the exit so no zombie remains.
    try {
        std::thread([child] {
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
    }
}

}  // namespace bvd::platform
