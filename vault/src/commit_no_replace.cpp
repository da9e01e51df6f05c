// The last step of a safe write, inside the folder opened at create. Replacing is one rename.
// Never replacing is, in order of what the filesystem allows: the unnamed file linked to its name;
// a rename that refuses to replace; a hard link then the hidden name dropped; and where none of
// those exist (FAT and exFAT through FUSE: EINVAL, EPERM) the final name claimed by an exclusive
// create and the verified file renamed onto that claim of ours. What each filesystem can do is
// found once per folder.
#include "commit_no_replace.h"
#include "disk_sync.h"

#include <openssl/rand.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __APPLE__
#include <stdio.h>  // renamex_np
#endif

namespace bvd {
namespace {

constexpr std::size_t TEMP_STEM_MAX = 200;  // keeps ".<stem>.<suffix>" under NAME_MAX

bool unsupported(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP; }

// 1 renamed, 0 refused with errno (EEXIST: something is there), -1 the filesystem cannot.
int rename_noreplace(int dir_fd, const char* from, const char* to) {
#if defined(__APPLE__)
    if (::renameatx_np(dir_fd, from, dir_fd, to, RENAME_EXCL) == 0) return 1;
    return unsupported(errno) ? -1 : 0;
#elif defined(RENAME_NOREPLACE)
    if (::renameat2(dir_fd, from, dir_fd, to, RENAME_NOREPLACE) == 0) return 1;
    return unsupported(errno) ? -1 : 0;
#else
    (void)dir_fd;
    (void)from;
    (void)to;
    return -1;
#endif
}

// 1 linked, 0 refused with errno, -1 the filesystem has no hard links.
int link_noreplace(int dir_fd, const char* from, const char* to) {
    if (::linkat(dir_fd, from, dir_fd, to, 0) == 0) return 1;
    return unsupported(errno) || errno == EPERM || errno == EMLINK ? -1 : 0;
}

// The claim: an empty file of ours made under the final name by an exclusive create (which fails
// on anything there, a link included), then the verified file renamed onto it. Just before the
// rename the name must still be our claim; the claim's name is no longer registered for removal
// from then on, so that a signal can never remove the finished file. The name is registered only
// once the claim is made: registered before, a signal in between would remove a file that
// appeared there meanwhile, not ours (a signal just after the create leaves our empty claim).
// A claim taken by remove_all() (the window closing) is gone: nothing is renamed onto its name.
int claim_and_rename(SafeFileWriter::State& s) {
    const int dir_fd = s.folder.fd();
    int claim;
    do {
        claim = ::openat(dir_fd, s.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (claim < 0 && errno == EINTR);
    if (claim < 0) return errno;
    const int ticket = s.temporaries ? s.temporaries->add(dir_fd, s.name) : -1;
    // False: remove_all() took the claim and unlinked it (the process is ending).
    auto drop_ticket = [&] { return s.temporaries == nullptr || s.temporaries->remove(ticket); };
    if (ticket == TemporaryNames::CLOSED) {
        ::close(claim);
        ::unlinkat(dir_fd, s.name.c_str(), 0);  // ours, just made
        return ECANCELED;
    }
    struct stat ours {}, there {};
    const bool still_ours = ::fstat(claim, &ours) == 0 &&
                            ::fstatat(dir_fd, s.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                            ours.st_dev == there.st_dev && ours.st_ino == there.st_ino && there.st_size == 0;
    ::close(claim);
    if (!drop_ticket()) return ECANCELED;
    if (!still_ours) return EEXIST;
    if (::renameat(dir_fd, s.temp_name.c_str(), dir_fd, s.name.c_str()) != 0) {
        const int err = errno;
        ::unlinkat(dir_fd, s.name.c_str(), 0);  // our empty claim, not the file
        return err;
    }
    return 0;
}

// The named temporary put under the final name without replacing anything; 0 or an errno.
int place_named_without_replacing(SafeFileWriter::State& s) {
    const int dir_fd = s.folder.fd();
    auto& can = s.folder.abilities();
    if (can.rename_noreplace.load() != 0) {
        const int r = rename_noreplace(dir_fd, s.temp_name.c_str(), s.name.c_str());
        if (r == 1) {
            can.rename_noreplace.store(1);
            return 0;
        }
        if (r == 0) return errno;
        can.rename_noreplace.store(0);
    }
    if (can.hard_links.load() != 0) {
        const int r = link_noreplace(dir_fd, s.temp_name.c_str(), s.name.c_str());
        if (r == 1) {
            can.hard_links.store(1);
            ::unlinkat(dir_fd, s.temp_name.c_str(), 0);
            return 0;
        }
        if (r == 0) return errno;
        can.hard_links.store(0);
    }
    return claim_and_rename(s);
}

// A folder that cannot be synced loses nothing written.
void sync_folder(int dir_fd) {
#if defined(__APPLE__)
    (void)sync_to_disk(dir_fd);
#else
    ::fsync(dir_fd);
#endif
}

// Names the unnamed file with a hidden name, for a rename that replaces.
int name_unnamed(SafeFileWriter::State& s) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        if (!s.register_temp(temporary_name(s.name))) return ECANCELED;
        if (link_unnamed(s.fd, s.folder.fd(), s.temp_name.c_str())) {
            s.unnamed = false;
            return 0;
        }
        const int err = errno;
        s.unregister_temp();
        if (err != EEXIST && err != EINTR) return err;
    }
    return EEXIST;
}

}  // namespace

bool link_unnamed(int fd, int dir_fd, const char* name) {
    char self[64];  // no allocation: called while a descriptor is open
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, self, dir_fd, name, AT_SYMLINK_FOLLOW) == 0;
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

std::string temporary_name(const std::string& destination_name) {
    return "." + destination_name.substr(0, TEMP_STEM_MAX) + ".bvd-part-" + random_suffix();
}

namespace {

// With Replace::Never, EEXIST at the final name is the refusal to replace what is there.
VaultError commit_failure(const SafeFileWriter::State& s, int err) {
    return s.replace == Replace::Never && err == EEXIST ? VaultError::refused(Refusal::Exists) : VaultError::io_errno(err);
}

}  // namespace

Result<void, VaultError> commit_file(SafeFileWriter::State& s, bool sync) {
    if (s.fd < 0) return fail(VaultError::io_errno(EBADF));
    if (s.direct) {
        const int fd = std::exchange(s.fd, -1);
        ::close(fd);  // a device or pipe: nothing to sync, nothing to name
        return {};
    }
#if defined(__APPLE__)
    if (sync) {
        if (const int err = sync_to_disk(s.fd); err != 0) return fail(VaultError::io_errno(err));
    }
#else
    if (sync && ::fsync(s.fd) != 0) return fail(VaultError::io_errno(errno));
#endif
    const int dir_fd = s.folder.fd();
    // A named file is closed before it is put in place: once it is there, nothing may fail and
    // report a written file as not written.
    auto close_file = [&s]() -> int { return ::close(std::exchange(s.fd, -1)) == 0 || errno == EINTR ? 0 : errno; };
    int err = 0;
    if (s.replace == Replace::Never && s.unnamed) {
        if (!link_unnamed(s.fd, dir_fd, s.name.c_str())) return fail(commit_failure(s, errno));
        s.unnamed = false;
        err = close_file();  // in place already: the content may not have reached the disk
    } else {
        if (s.unnamed) err = name_unnamed(s);
        if (err == 0) err = close_file();
        if (err == 0 && s.replace == Replace::Never) err = place_named_without_replacing(s);
        else if (err == 0 && ::renameat(dir_fd, s.temp_name.c_str(), dir_fd, s.name.c_str()) != 0) err = errno;
        if (err == 0) s.unregister_temp();  // the hidden name is gone
    }
    if (err != 0) return fail(commit_failure(s, err));
    if (sync) sync_folder(dir_fd);
    return {};
}

}  // namespace bvd
