// Writing a file so that a failure never leaves partial plaintext under its name and never
// harms a file that was already there: write a temporary file beside it, fsync, rename. Every
// step happens inside the destination's folder as it was opened at create.
#include "commit_no_replace.h"
#include "no_throw.h"
#include "output_guard.h"
#include "safe_write_state.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bvd {
namespace {

constexpr int TEMP_NAME_ATTEMPTS = 64;

Result<void, VaultError> write_all(SafeFileWriter::State& s, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(s.fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(VaultError::io_errno(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        s.bytes_written += static_cast<std::uint64_t>(n);
    }
    return {};
}

// Linux: a file without a name until commit, so a crash or a kill leaves no plaintext behind; -1
// where the folder's filesystem cannot make one. Some (FUSE ones among them) make unnamed files but
// cannot name them later: an empty probe is named and removed first, once per folder, since the
// output itself can be named only once.
int open_unnamed(const OutputFolder& folder, TemporaryNames* temporaries) {
#ifdef O_TMPFILE
    auto& known = folder.abilities().unnamed_files;
    if (known.load() == 0) return -1;
    if (known.load() < 0) {
        bool nameable = false;
        if (::access("/proc/self/fd", X_OK) == 0) {
            const int probe = ::openat(folder.fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
            if (probe >= 0) {
                const std::string probe_name = temporary_name("probe");
                const int ticket = temporaries ? temporaries->add(folder.fd(), probe_name) : -1;
                if (ticket == TemporaryNames::CLOSED) {  // ending: nothing more is made
                    ::close(probe);
                    return -1;
                }
                nameable = link_unnamed(probe, folder.fd(), probe_name.c_str());
                if (nameable) ::unlinkat(folder.fd(), probe_name.c_str(), 0);
                if (temporaries) temporaries->remove(ticket);
                ::close(probe);
            }
        }
        known.store(nameable ? 1 : 0);
        if (!nameable) return -1;
    }
    return ::openat(folder.fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
    (void)folder;
    (void)temporaries;
    return -1;
#endif
}

// A new hidden file beside the destination; its name goes to the state.
Result<void, VaultError> open_named(SafeFileWriter::State& s) {
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; ++attempt) {
        if (!s.register_temp(temporary_name(s.name))) return fail(VaultError::io_errno(ECANCELED));
        // 0666 through open() lets a new file get the umask (and any default ACL) as any new file does.
        const int fd = ::openat(s.folder.fd(), s.temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            s.fd = fd;
            return {};
        }
        const int err = errno;
        s.unregister_temp();  // not ours: never removed
        if (err != EEXIST && err != EINTR) return fail(VaultError::io_errno(err));
    }
    return fail(VaultError::io_errno(EEXIST));
}

// A device, pipe or socket (/dev/null, /dev/stdout) has no contents to protect and must not be
// replaced by a regular file: it is written to directly. 0 and the descriptor in `fd`; ENOENT
// when the destination is no such thing (any more): the ordinary path is taken.
int open_direct(const std::filesystem::path& destination, int& fd) {
    struct stat st {};
    if (::stat(destination.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return ENOENT;
    do {
        fd = ::open(destination.c_str(), O_WRONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    // Swapped for a regular file meanwhile: that one gets the whole treatment.
    if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        ::close(fd);
        fd = -1;
        return ENOENT;
    }
    return 0;
}

// What Replace::FilesOnly writes over: a file; a folder (refused as such, EISDIR) or a link that
// leads nowhere (replaced, as with Allowed). A pipe, socket or device is refused.
bool is_file_place(const struct stat& entry) {
    return S_ISREG(entry.st_mode) || S_ISDIR(entry.st_mode) || S_ISLNK(entry.st_mode);
}

// The temporary file in the folder the state holds, once every check has passed.
Result<SafeFileWriter::State*, VaultError> start_file(SafeFileWriter::State& s, const struct stat* replaced) {
    s.buffer.reserve(IO_BUFFER_SIZE);
    s.fd = open_unnamed(s.folder, s.temporaries);
    s.unnamed = s.fd >= 0;
    if (!s.unnamed) {
        if (auto named = open_named(s); !named) return fail(std::move(named).error());
    }
    // A file being replaced keeps its permission bits: plaintext the user kept private (0600) must
    // not come back readable by everyone.
    // A filesystem without permission bits (FAT through FUSE answers ENOSYS) has none to keep.
    if (replaced && ::fchmod(s.fd, replaced->st_mode & 07777) != 0 && errno != ENOSYS && errno != EOPNOTSUPP &&
        errno != ENOTSUP)
        return fail(VaultError::io_errno(errno));
    return &s;
}

Result<SafeFileWriter, VaultError> create_body(const std::filesystem::path& destination, const OutputGuard& guard,
                                               Replace replace, TemporaryNames* temporaries) {
    if (destination.empty()) return fail(VaultError::io_errno(ENOENT));
    auto s = std::make_unique<SafeFileWriter::State>();
    s->replace = replace;
    s->temporaries = temporaries;
    if (replace == Replace::Allowed) {
        int fd = -1;
        if (open_direct(destination, fd) == 0) {
            s->fd = fd;
            s->direct = true;
            return SafeFileWriter(std::move(s));
        }
    }
    // The folder opened once; with Replace::Never nothing there may be touched, a link included
    // (never followed). The commit checks again.
    ResolvedOutput out;
    if (const int err = resolve_output(destination, replace != Replace::Never, out); err != 0)
        return fail(VaultError::io_errno(err));
    if (replace == Replace::Never && out.exists) return fail(VaultError::refused(Refusal::Exists));
    if (replace == Replace::FilesOnly && out.exists && !is_file_place(out.entry)) return fail(VaultError::refused(Refusal::NotAFile));
    if (guard_refuses_entry(guard, out.folder.id(), out.name, out.exists ? &out.entry : nullptr))
        return fail(VaultError::refused(guard.refusal));
    if (out.exists && S_ISDIR(out.entry.st_mode)) return fail(VaultError::io_errno(EISDIR));
    s->folder = std::move(out.folder);
    s->name = std::move(out.name);
    const bool replaces = out.exists && S_ISREG(out.entry.st_mode);
    s->replaces = replaces;
    if (auto started = start_file(*s, replaces ? &out.entry : nullptr); !started) return fail(std::move(started).error());
    return SafeFileWriter(std::move(s));
}

Result<SafeFileWriter, VaultError> create_in_body(const OutputFolder& folder, std::string_view name,
                                                  const OutputGuard& guard, Replace replace,
                                                  TemporaryNames* temporaries) {
    if (!folder.is_open()) return fail(VaultError::io_errno(EBADF));
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        return fail(VaultError::io_errno(EINVAL));
    auto s = std::make_unique<SafeFileWriter::State>();
    s->replace = replace;
    s->temporaries = temporaries;
    s->folder = folder;
    s->name.assign(name);
    struct stat entry {};
    const int err = look_at(folder, s->name, entry);
    if (err != 0 && err != ENOENT) return fail(VaultError::io_errno(err));
    const bool exists = err == 0;
    if (replace == Replace::Never && exists) return fail(VaultError::refused(Refusal::Exists));
    if (replace == Replace::FilesOnly && exists && !is_file_place(entry)) return fail(VaultError::refused(Refusal::NotAFile));
    if (guard_refuses_entry(guard, folder.id(), s->name, exists ? &entry : nullptr))
        return fail(VaultError::refused(guard.refusal));
    if (exists && S_ISDIR(entry.st_mode)) return fail(VaultError::io_errno(EISDIR));
    const bool replaces = exists && S_ISREG(entry.st_mode);
    s->replaces = replaces;
    if (auto started = start_file(*s, replaces ? &entry : nullptr); !started) return fail(std::move(started).error());
    return SafeFileWriter(std::move(s));
}

}  // namespace

bool SafeFileWriter::State::register_temp(const std::string& temp) {
    unregister_temp();
    temp_name = temp;
    if (temporaries) temp_ticket = temporaries->add(folder.fd(), temp_name);
    if (temp_ticket != TemporaryNames::CLOSED) return true;
    temp_ticket = -1;
    temp_name.clear();
    return false;
}

void SafeFileWriter::State::unregister_temp() {
    if (temporaries && temp_ticket >= 0) temporaries->remove(temp_ticket);
    temp_ticket = -1;
    temp_name.clear();
}

void SafeFileWriter::State::discard() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    unnamed = false;  // an unnamed file is gone with its descriptor
    if (!temp_name.empty()) ::unlinkat(folder.fd(), temp_name.c_str(), 0);
    unregister_temp();
    buffer.clear();
}

SafeFileWriter::SafeFileWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
SafeFileWriter::SafeFileWriter(SafeFileWriter&& other) noexcept = default;
SafeFileWriter& SafeFileWriter::operator=(SafeFileWriter&& other) noexcept = default;
SafeFileWriter::~SafeFileWriter() = default;

Result<SafeFileWriter, VaultError> SafeFileWriter::create(const std::filesystem::path& destination,
                                                         const OutputGuard& guard, Replace replace,
                                                         TemporaryNames* temporaries) {
    // Dropped on a failure (memory running short included), the half-made writer removes its file.
    return without_throwing([&] { return create_body(destination, guard, replace, temporaries); });
}

Result<SafeFileWriter, VaultError> SafeFileWriter::create_in(const OutputFolder& folder, std::string_view name,
                                                            const OutputGuard& guard, Replace replace,
                                                            TemporaryNames* temporaries) {
    return without_throwing([&] { return create_in_body(folder, name, guard, replace, temporaries); });
}

Result<void, VaultError> SafeFileWriter::write(std::span<const std::uint8_t> bytes) {
    if (!state_ || state_->fd < 0) return fail(VaultError::io_errno(EBADF));
    auto& buffer = state_->buffer;
    if (buffer.size() + bytes.size() > IO_BUFFER_SIZE) {
        if (auto r = flush(); !r) return r;
    }
    // Whole chunks are far larger than the buffer and skip it.
    if (bytes.size() >= IO_BUFFER_SIZE) return write_all(*state_, bytes);
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
    return {};
}

Result<void, VaultError> SafeFileWriter::flush() {
    if (!state_ || state_->fd < 0) return fail(VaultError::io_errno(EBADF));
    auto r = write_all(*state_, state_->buffer);
    state_->buffer.clear();
    return r;
}

Result<void, VaultError> SafeFileWriter::set_modified(std::uint64_t seconds) {
    if (auto r = flush(); !r) return r;
    timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(std::min<std::uint64_t>(seconds, LLONG_MAX));
    if (::futimens(state_->fd, times) != 0) return fail(VaultError::io_errno(errno));
    return {};
}

FileId SafeFileWriter::id() const {
    struct stat st {};
    if (!state_ || state_->fd < 0 || ::fstat(state_->fd, &st) != 0) return {};
    return file_id(st);
}

Result<void, VaultError> SafeFileWriter::commit() {
    if (!state_) return fail(VaultError::io_errno(EBADF));
    auto done = flush();
    if (done) done = without_throwing([&] { return commit_file(*state_, true); });
    if (!done) state_->discard();
    return done;
}

Result<void, VaultError> SafeFileWriter::finish() {
    if (!state_) return fail(VaultError::io_errno(EBADF));
    auto r = flush();
    if (!r) {
        state_->discard();
        return r;
    }
    // Many finished writers may wait together: their buffers are not needed any more.
    std::vector<std::uint8_t>().swap(state_->buffer);
    return r;
}

Result<void, VaultError> SafeFileWriter::publish() {
    if (!state_) return fail(VaultError::io_errno(EBADF));
    auto done = flush();
    if (done) done = without_throwing([&] { return commit_file(*state_, false); });
    if (!done) state_->discard();
    return done;
}

Result<void, VaultError> write_file_safely(const std::filesystem::path& destination,
                                           std::span<const std::uint8_t> bytes, const OutputGuard& guard,
                                           TemporaryNames* temporaries, Replace replace) {
    // Every step below returns its own failure as a value.
    auto writer = SafeFileWriter::create(destination, guard, replace, temporaries);
    if (!writer) return fail(std::move(writer).error());
    if (auto r = writer->write(bytes); !r) return r;
    return writer->commit();
}

}  // namespace bvd
