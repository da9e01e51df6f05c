#include "passphrase.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace bvd::cli {
namespace {

// Reads the whole of `fd` (stopping at '\n' when `one_line`) into secret memory.
Result<SecretBytes, VaultError> read_secret(int fd, bool one_line) {
    SecretBytes secret;
    std::uint8_t byte = 0;
    for (;;) {
        const ssize_t n = ::read(fd, &byte, 1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(VaultError::io_errno(errno));
        }
        if (n == 0 || (one_line && byte == '\n')) break;
        secret.resize(secret.size() + 1);
        secret.data()[secret.size() - 1] = byte;
    }
    byte = 0;
    return secret;
}

// Turns echo off for as long as it lives.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (::tcgetattr(fd_, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        active_ = ::tcsetattr(fd_, TCSANOW, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

}  // namespace

Result<SecretBytes, VaultError> read_passphrase_file(const std::filesystem::path& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(VaultError::io_errno(errno));
    // Read straight into secret memory, in pieces; a passphrase file may be of any size.
    constexpr std::size_t PIECE = 4096;
    SecretBytes secret;
    for (;;) {
        const std::size_t old = secret.size();
        secret.resize(old + PIECE);
        const ssize_t n = ::read(fd, secret.data() + old, PIECE);
        secret.resize(old + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return fail(VaultError::io_errno(err));
        }
        if (n == 0) break;
    }
    ::close(fd);
    return secret;
}

std::optional<Result<SecretBytes, VaultError>> prompt_passphrase() {
    if (!::isatty(STDIN_FILENO)) return std::nullopt;
    // Echo goes off before the prompt shows: whatever is typed after the prompt is never echoed or
    // flushed away by the mode change.
    EchoOff quiet(STDIN_FILENO);
    std::fputs("Contraseña: ", stderr);
    std::fflush(stderr);
    return read_secret(STDIN_FILENO, /*one_line=*/true);
}

}  // namespace bvd::cli
