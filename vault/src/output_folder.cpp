// Folders opened once for writing into, and the registry of named temporary files.
#include "bvd/output_folder.h"

#include <cerrno>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

namespace bvd {

struct OutputFolder::State {
    int fd = -1;
    FileId id;
    std::filesystem::path path;
    Abilities abilities;
    ~State() {
        if (fd >= 0) ::close(fd);
    }
};

namespace {

FileId id_of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// `name` inside `dir_fd` as a folder, never through a link and never leaving `dir_fd`.
int open_beneath(int dir_fd, const char* name) {
#if defined(__linux__) && defined(SYS_openat2)
    static_assert(sizeof(open_how) >= 24);
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
    long fd;
    do {
        fd = ::syscall(SYS_openat2, dir_fd, name, &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != EINVAL)) return static_cast<int>(fd);
    // An older kernel (or a sandbox that forbids the call): one name with O_NOFOLLOW is the same walk.
#endif
    int fd2;
    do {
        fd2 = ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd2 < 0 && errno == EINTR);
    return fd2;
}

}  // namespace

int OutputFolder::open(const std::filesystem::path& path, OutputFolder& out) {
    int fd;
    do {
        fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    return adopt(fd, path, out);
}

// Takes over `fd` (closed on any failure) as the folder `out`, named `path` for messages.
int OutputFolder::adopt(int fd, const std::filesystem::path& path, OutputFolder& out) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    try {
        auto state = std::make_shared<State>();
        state->fd = fd;
        state->id = id_of(st);
        state->path = path;
        out.state_ = std::move(state);
    } catch (...) {
        ::close(fd);
        return ENOMEM;
    }
    return 0;
}

int OutputFolder::child(std::string_view name, bool make, OutputFolder& out, bool* made) const {
    if (made) *made = false;
    if (!state_) return EBADF;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return EINVAL;
    std::string own;
    try {
        own.assign(name);
    } catch (...) {
        return ENOMEM;
    }
    if (make) {
        if (::mkdirat(state_->fd, own.c_str(), 0777) == 0) {
            if (made) *made = true;
        } else if (errno != EEXIST) {
            return errno;
        }
    }
    const int fd = open_beneath(state_->fd, own.c_str());
    if (fd < 0) return errno;
    std::filesystem::path path;
    try {
        path = state_->path / own;
    } catch (...) {
        ::close(fd);
        return ENOMEM;
    }
    return adopt(fd, path, out);
}

int OutputFolder::fd() const { return state_ ? state_->fd : -1; }
FileId OutputFolder::id() const { return state_ ? state_->id : FileId{}; }
std::filesystem::path OutputFolder::path() const { return state_ ? state_->path : std::filesystem::path(); }
OutputFolder::Abilities& OutputFolder::abilities() const { return state_->abilities; }

// ---------------------------------------------------------------------------------------------

int TemporaryNames::add(int dir_fd, std::string_view name) {
    if (name.size() > NAME_MAX_BYTES) return -1;
    if (closed_.load()) return CLOSED;
    for (std::size_t i = 0; i < CAPACITY; ++i) {
        int expected = FREE;
        if (!slots_[i].state.compare_exchange_strong(expected, FILLING, std::memory_order_acquire)) continue;
        slots_[i].dir_fd = dir_fd;
        std::memcpy(slots_[i].name, name.data(), name.size());
        slots_[i].name[name.size()] = '\0';
        slots_[i].state.store(READY);
        // remove_all() may have passed this slot while it was being filled: it marked the registry
        // closed before looking at any slot, so that is seen here, and the name is not to be made.
        if (closed_.load()) {
            remove(static_cast<int>(i));
            return CLOSED;
        }
        return static_cast<int>(i);
    }
    return -1;
}

bool TemporaryNames::remove(int ticket) {
    if (ticket < 0 || static_cast<std::size_t>(ticket) >= CAPACITY) return true;
    int expected = READY;
    if (slots_[ticket].state.compare_exchange_strong(expected, FREE, std::memory_order_acq_rel)) return true;
    // Taken by remove_all(): the process is ending. Its unlink uses the caller's folder descriptor
    // and name, so the caller waits until it is done before closing the one or reusing the other.
    while (slots_[ticket].state.load(std::memory_order_acquire) == TAKEN) std::this_thread::yield();
    return false;
}

void TemporaryNames::remove_all() {
    closed_.store(true);
    for (auto& slot : slots_) {
        int expected = READY;
        if (!slot.state.compare_exchange_strong(expected, TAKEN)) continue;
        ::unlinkat(slot.dir_fd, slot.name, 0);
        slot.state.store(UNLINKED, std::memory_order_release);
    }
}

std::size_t TemporaryNames::count() const {
    std::size_t n = 0;
    for (const auto& slot : slots_) n += slot.state.load(std::memory_order_relaxed) == READY ? 1 : 0;
    return n;
}

}  // namespace bvd
