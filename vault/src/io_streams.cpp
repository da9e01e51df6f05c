#include "bvd/vault.h"
#include "no_throw.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bvd {

namespace {

// Reads on `fd` wait for data again; false with errno on failure.
bool blocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Opened without waiting: a named pipe with nobody writing would otherwise block here for good
// (a window frozen over a dropped FIFO). Reads wait as usual once it is open; with no writer they
// see the end at once. A regular file keeps the flag, which changes nothing for it (and costs two
// calls a file to clear); a read that says it would wait clears it then. A directory opens fine
// but is no byte stream: it is reported as the read would (EISDIR), before any caller creates an
// output for it.
Result<int, VaultError> open_for_reading(int dir_fd, const char* path, int extra_flags) {
    int fd;
    do {
        fd = ::openat(dir_fd, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | extra_flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(VaultError::io_errno(errno));
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (S_ISDIR(st.st_mode))
        err = EISDIR;
    else if (!S_ISREG(st.st_mode) && !blocking(fd))
        err = errno;
    if (err != 0) {
        ::close(fd);
        return fail(VaultError::io_errno(err));
    }
    return fd;
}

}  // namespace

Result<FileReader, VaultError> FileReader::open(const std::filesystem::path& path) {
    auto fd = open_for_reading(AT_FDCWD, path.c_str(), 0);
    if (!fd) return fail(std::move(fd.error()));
    return adopt(*fd);
}

Result<FileReader, VaultError> FileReader::open_inside(const std::filesystem::path& folder, const std::string& name) {
    int dir_fd;
    do {
        dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (dir_fd < 0 && errno == EINTR);
    if (dir_fd < 0) return fail(VaultError::io_errno(errno));
    auto reader = open_at(dir_fd, name);
    ::close(dir_fd);
    return reader;
}

Result<FileReader, VaultError> FileReader::open_at(int dir_fd, const std::string& name) {
    auto fd = open_for_reading(dir_fd, name.c_str(), O_NOFOLLOW);
    if (!fd) return fail(std::move(fd.error()));
    return adopt(*fd);
}

Result<FileReader, VaultError> FileReader::adopt(int fd) {
    // The buffer is the one allocation; without it the descriptor is closed, not leaked.
    auto reader = without_throwing([&]() -> Result<FileReader, VaultError> { return FileReader(fd); });
    if (!reader) ::close(fd);
    return reader;
}

FileReader::FileReader(int fd) : fd_(fd), buffer_(IO_BUFFER_SIZE) {}

FileReader::FileReader(FileReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      pos_(std::exchange(other.pos_, 0)),
      end_(std::exchange(other.end_, 0)) {}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = std::move(other.buffer_);
        pos_ = std::exchange(other.pos_, 0);
        end_ = std::exchange(other.end_, 0);
    }
    return *this;
}

FileReader::~FileReader() {
    if (fd_ >= 0) ::close(fd_);
}

Result<std::size_t, VaultError> FileReader::read(std::span<std::uint8_t> out) {
    if (out.empty()) return std::size_t{0};
    if (pos_ < end_) {
        const std::size_t n = std::min(out.size(), end_ - pos_);
        std::memcpy(out.data(), buffer_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    // Empty buffer: a read at least as large as the buffer goes straight to the caller's memory.
    const bool direct = out.size() >= buffer_.size();
    std::uint8_t* target = direct ? out.data() : buffer_.data();
    const std::size_t want = direct ? out.size() : buffer_.size();
    ssize_t got;
    bool waited = false;
    for (;;) {
        got = ::read(fd_, target, want);
        if (got >= 0) break;
        if (errno == EINTR) continue;
        // A regular file opened without waiting, on a filesystem that honours the flag: wait.
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && !waited && blocking(fd_)) {
            waited = true;
            continue;
        }
        break;
    }
    if (got < 0) return fail(VaultError::io_errno(errno));
    const auto n = static_cast<std::size_t>(got);
    if (direct) return n;
    pos_ = 0;
    end_ = n;
    const std::size_t taken = std::min(out.size(), end_);
    std::memcpy(out.data(), buffer_.data(), taken);
    pos_ = taken;
    return taken;
}

Result<std::size_t, VaultError> MemoryReader::read(std::span<std::uint8_t> out) {
    const std::size_t n = std::min(out.size(), bytes_.size() - pos_);
    if (n > 0) std::memcpy(out.data(), bytes_.data() + pos_, n);
    pos_ += n;
    return n;
}

std::span<const std::uint8_t> MemoryReader::lend(std::size_t size) {
    if (size > bytes_.size() - pos_) return {};
    const auto view = bytes_.subspan(pos_, size);
    pos_ += size;
    return view;
}

Result<void, VaultError> MemoryWriter::write(std::span<const std::uint8_t> data) {
    return without_throwing([&]() -> Result<void, VaultError> {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return {};
    });
}

Result<void, VaultError> PrefixWriter::write(std::span<const std::uint8_t> data) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, data.size()));
    if (take == 0) return {};
    remaining_ -= take;
    return out_.write(data.first(take));
}

}  // namespace bvd
