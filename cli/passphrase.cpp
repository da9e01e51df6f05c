#include "passphrase.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>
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

// Reads all of `fd` as a stream (a pipe or /dev/zero has no size to go by) straight into secret
// memory, growing it by doubling. Stops cleanly past PASSPHRASE_MAX bytes, and before a growth
// that the memory left (`room`) could not hold while the old block is still being copied.
Result<SecretBytes, VaultError> read_stream_secret(int fd, std::uint64_t room) {
    constexpr std::size_t FIRST_BLOCK = 4096;
    SecretBytes block;  // its whole size is room to read into; `used` bytes hold the passphrase
    std::size_t used = 0;
    try {
        for (;;) {
            if (used == block.size()) {
                if (used == PASSPHRASE_MAX) {
                    std::uint8_t more = 0;
                    ssize_t n;
                    do {
                        n = ::read(fd, &more, 1);
                    } while (n < 0 && errno == EINTR);
                    if (n < 0) return fail(VaultError::io_errno(errno));
                    if (n > 0) return fail(VaultError::io(PASSPHRASE_TOO_LONG_TEXT));
                    break;
                }
                const std::uint64_t grown = std::min<std::uint64_t>(std::max<std::uint64_t>(used * 2, FIRST_BLOCK),
                                                                    PASSPHRASE_MAX);
                if (used + grown > room) return fail(VaultError::io(PASSPHRASE_NO_MEMORY_TEXT));
                SecretBytes bigger(static_cast<std::size_t>(grown));
                std::copy(block.data(), block.data() + used, bigger.data());
                block = std::move(bigger);  // the old block is wiped as it goes
            }
            const ssize_t n = ::read(fd, block.data() + used, block.size() - used);
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(VaultError::io_errno(errno));
            }
            if (n == 0) break;
            used += static_cast<std::size_t>(n);
        }
    } catch (const std::bad_alloc&) {
        return fail(VaultError::io(PASSPHRASE_NO_MEMORY_TEXT));
    }
    block.resize(used);  // shrinking wipes the bytes dropped
    return block;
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
    auto secret = read_stream_secret(fd, available_memory());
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
