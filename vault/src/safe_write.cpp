// Writing a file so that a failure never leaves partial plaintext under its name and never
// harms a file that was already there: write a temporary file beside it, fsync, rename.
#include "no_throw.h"
#include "output_guard.h"

#include <openssl/rand.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bvd {
namespace {

constexpr int TEMP_NAME_ATTEMPTS = 64;
constexpr std::size_t TEMP_STEM_MAX = 200;  // keeps ".<stem>.<suffix>" under NAME_MAX

Result<void, VaultError> write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(VaultError::io_errno(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

std::string random_suffix() {
    std::uint8_t raw[6] = {};
    if (RAND_bytes(raw, sizeof raw) != 1) {
        // Uniqueness comes from O_EXCL; the randomness only avoids collisions.
        const auto seed = static_cast<std::uint64_t>(::getpid()) ^ reinterpret_cast<std::uintptr_t>(&raw);
        std::memcpy(raw, &seed, sizeof raw);
    }
    constexpr char hex[] = "0123456789abcdef";
    std::string s;
    for (auto b : raw) {
        s += hex[b >> 4];
        s += hex[b & 0xF];
    }
    return s;
}

// A hidden name beside the destination, new on each call.
std::filesystem::path temporary_name(const std::filesystem::path& destination) {
    auto folder = destination.parent_path();
    if (folder.empty()) folder = ".";
    const std::string stem = destination.filename().string().substr(0, TEMP_STEM_MAX);
    return folder / ("." + stem + ".bvd-part-" + random_suffix());
}

// Gives the unnamed file behind `fd` the name `name`. A file can be named this way only once.
bool link_unnamed(int fd, const std::filesystem::path& name) {
    char self[64];  // no allocation: called while a descriptor is open
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Linux: a file without a name until commit, so a crash or a kill leaves no plaintext behind; -1
// where the folder's filesystem cannot make one. Some (FUSE ones among them) make unnamed files but
// cannot name them later: an empty probe is named and removed first, since the output itself can
// be named only once.
int open_unnamed(const std::filesystem::path& folder, const std::filesystem::path& destination) {
#ifdef O_TMPFILE
    if (::access("/proc/self/fd", X_OK) != 0) return -1;
    const auto probe_name = temporary_name(destination);  // named before anything is opened
    const int probe = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe < 0) return -1;
    const bool nameable = link_unnamed(probe, probe_name);
    if (nameable) ::unlink(probe_name.c_str());
    ::close(probe);
    return nameable ? ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
#else
    (void)folder;
    (void)destination;
    return -1;
#endif
}

// A new hidden file beside the destination; its path goes to `path`.
Result<int, VaultError> open_named(const std::filesystem::path& destination, std::filesystem::path& path) {
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; ++attempt) {
        auto candidate = temporary_name(destination);
        // 0666 through open() lets a new file get the umask (and any default ACL) as any new file does.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            path = std::move(candidate);
            return fd;
        }
        if (errno != EEXIST && errno != EINTR) return fail(VaultError::io_errno(errno));
    }
    return fail(VaultError::io_errno(EEXIST));
}

// Makes a rename durable; a folder that cannot be synced loses nothing already written.
void sync_folder(const std::filesystem::path& folder) {
    const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
}

// rename() that fails with EEXIST instead of replacing; false with errno set on failure.
bool rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // A second name for the file, then the temporary one dropped: link() never replaces.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

}  // namespace

Result<SafeFileWriter, VaultError> SafeFileWriter::create(const std::filesystem::path& destination,
                                                         const OutputGuard& guard, Replace replace) {
    // Dropped on a failure (memory running short included), the half-made writer removes its file.
    return without_throwing([&] { return create_unguarded(destination, guard, replace); });
}

Result<SafeFileWriter, VaultError> SafeFileWriter::create_unguarded(const std::filesystem::path& destination,
                                                                   const OutputGuard& guard, Replace replace) {
    if (destination.empty()) return fail(VaultError::io_errno(ENOENT));
    SafeFileWriter w;
    w.replace_ = replace;
    struct stat st {};
    // Nothing there may be touched, a link included (never followed). commit() checks again.
    if (replace == Replace::Never && ::lstat(destination.c_str(), &st) == 0) return fail(VaultError::io_errno(EEXIST));
    // The file really replaced: a link at the destination stays a link, the file it points to is
    // replaced, so that file is the one the guard looks at.
    w.destination_ = output_target(destination);
    if (guard_refuses_target(guard, w.destination_)) return fail(VaultError::io(guard.refusal));
    w.buffer_.reserve(IO_BUFFER_SIZE);

    const bool exists = ::stat(w.destination_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return fail(VaultError::io_errno(EISDIR));
        // A device, pipe or socket (/dev/null, /dev/stdout) has no contents to protect and must not
        // be replaced by a regular file: write to it directly.
        int fd;
        do {
            fd = ::open(w.destination_.c_str(), O_WRONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return fail(VaultError::io_errno(errno));
        w.fd_ = fd;
        return w;
    }

    auto folder = w.destination_.parent_path();
    if (folder.empty()) folder = ".";
    w.fd_ = open_unnamed(folder, w.destination_);
    w.unnamed_ = w.fd_ >= 0;
    if (!w.unnamed_) {
        auto fd = open_named(w.destination_, w.temp_path_);
        if (!fd) return fail(std::move(fd).error());
        w.fd_ = *fd;
    }
    // A file being replaced keeps its permission bits: plaintext the user kept private (0600) must
    // not come back readable by everyone.
    if (exists && ::fchmod(w.fd_, st.st_mode & 07777) != 0) return fail(VaultError::io_errno(errno));
    return w;
}

SafeFileWriter::SafeFileWriter(SafeFileWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      unnamed_(std::exchange(other.unnamed_, false)),
      replace_(other.replace_),
      destination_(std::move(other.destination_)),
      temp_path_(std::exchange(other.temp_path_, {})),
      buffer_(std::move(other.buffer_)) {}

SafeFileWriter& SafeFileWriter::operator=(SafeFileWriter&& other) noexcept {
    if (this != &other) {
        discard();
        fd_ = std::exchange(other.fd_, -1);
        unnamed_ = std::exchange(other.unnamed_, false);
        replace_ = other.replace_;
        destination_ = std::move(other.destination_);
        temp_path_ = std::exchange(other.temp_path_, {});
        buffer_ = std::move(other.buffer_);
    }
    return *this;
}

SafeFileWriter::~SafeFileWriter() { discard(); }

void SafeFileWriter::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    unnamed_ = false;  // an unnamed file is gone with its descriptor
    if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
    temp_path_.clear();
    buffer_.clear();
}

Result<void, VaultError> SafeFileWriter::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) return fail(VaultError::io_errno(EBADF));
    if (buffer_.size() + bytes.size() > IO_BUFFER_SIZE) {
        if (auto r = flush(); !r) return r;
    }
    // Whole chunks are far larger than the buffer and skip it.
    if (bytes.size() >= IO_BUFFER_SIZE) return write_all(fd_, bytes);
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return {};
}

Result<void, VaultError> SafeFileWriter::flush() {
    if (fd_ < 0) return fail(VaultError::io_errno(EBADF));
    auto r = write_all(fd_, buffer_);
    buffer_.clear();
    return r;
}

Result<void, VaultError> SafeFileWriter::commit() {
    auto done = without_throwing([&] { return commit_unguarded(true); });
    if (!done) discard();
    return done;
}

Result<void, VaultError> SafeFileWriter::finish() {
    auto r = flush();
    if (!r) {
        discard();
        return r;
    }
    // Many finished writers may wait together: their buffers are not needed any more.
    std::vector<std::uint8_t>().swap(buffer_);
    return r;
}

Result<void, VaultError> SafeFileWriter::publish() {
    auto done = without_throwing([&] { return commit_unguarded(false); });
    if (!done) discard();
    return done;
}

// `sync`: the content and the folder are synced here; otherwise the caller has synced the content
// already and syncs the folder afterwards.
Result<void, VaultError> SafeFileWriter::commit_unguarded(bool sync) {
    auto failed = [this](int err) -> Result<void, VaultError> {
        discard();
        return fail(VaultError::io_errno(err));
    };
    if (auto r = flush(); !r) {
        discard();
        return r;
    }
    const bool direct = temp_path_.empty() && !unnamed_;
    if (sync && !direct && ::fsync(fd_) != 0) return failed(errno);
    if (replace_ == Replace::Never) return commit_without_replacing(sync);
    if (unnamed_) {
        if (auto named = name_unnamed_file(); !named) {
            discard();
            return named;
        }
    }
    // Made before the rename: once the file is in place, nothing may fail (memory running short
    // included) and report a replaced file as not written.
    auto folder = destination_.parent_path();
    if (folder.empty()) folder = ".";
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && !direct) return failed(errno);
    if (direct) return {};
    if (::rename(temp_path_.c_str(), destination_.c_str()) != 0) return failed(errno);
    temp_path_.clear();
    if (sync) sync_folder(folder);
    return {};
}

// The destination is taken only if nothing is there at this very moment: the unnamed file is
// linked straight to it, a named one renamed without replacing (or linked, where the filesystem
// cannot do that); both fail with EEXIST otherwise.
Result<void, VaultError> SafeFileWriter::commit_without_replacing(bool sync) {
    auto folder = destination_.parent_path();
    if (folder.empty()) folder = ".";
    int err = 0;
    if (unnamed_) {
        if (!link_unnamed(fd_, destination_)) err = errno;
    } else if (!rename_without_replacing(temp_path_, destination_)) {
        err = errno;
    }
    if (err != 0) {
        discard();
        return fail(VaultError::io_errno(err));
    }
    unnamed_ = false;
    temp_path_.clear();
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return fail(VaultError::io_errno(errno));
    if (sync) sync_folder(folder);
    return {};
}

Result<void, VaultError> SafeFileWriter::name_unnamed_file() {
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; ++attempt) {
        auto candidate = temporary_name(destination_);
        if (link_unnamed(fd_, candidate)) {
            temp_path_ = std::move(candidate);
            unnamed_ = false;
            return {};
        }
        if (errno != EEXIST && errno != EINTR) return fail(VaultError::io_errno(errno));
    }
    return fail(VaultError::io_errno(EEXIST));
}

Result<void, VaultError> write_file_safely(const std::filesystem::path& destination,
                                           std::span<const std::uint8_t> bytes, const OutputGuard& guard) {
    // Every step below returns its own failure as a value.
    auto writer = SafeFileWriter::create(destination, guard);
    if (!writer) return fail(std::move(writer).error());
    if (auto r = writer->write(bytes); !r) return r;
    return writer->commit();
}

}  // namespace bvd
