#include "disk_sync.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace bvd {

void sync_then_flush_devices(std::span<SyncTarget> targets, SyncStep sync, FlushStep flush) {
    for (auto& t : targets)
        if (t.err == 0) t.err = t.fd >= 0 ? sync(t.fd) : EBADF;
    // From the end: the first target met on a device is the last one of it that synced, so the
    // flush comes after every fsync it must cover.
    std::vector<std::uint64_t> flushed;
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
        if (it->err != 0) continue;
        const std::uint64_t dev = it->dev;
        if (std::find(flushed.begin(), flushed.end(), dev) != flushed.end()) continue;
        try {
            flushed.push_back(dev);
        } catch (const std::bad_alloc&) {
            // only means an earlier file on this device flushes once more
        }
        const int err = flush(it->fd);
        if (err <= 0) continue;
        for (auto& t : targets)
            if (t.err == 0 && t.dev == dev) t.err = err;
    }
}

int fsync_errno(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

int flush_device_cache(int fd) {
#if defined(F_FULLFSYNC)
    int r;
    do {
        r = ::fcntl(fd, F_FULLFSYNC);
    } while (r == -1 && errno == EINTR);
    if (r != -1) return 0;
    // A filesystem without it (some network and FUSE ones): what fsync did is all there is.
    const int err = errno;
    return err == ENOTSUP || err == EOPNOTSUPP || err == EINVAL || err == ENOTTY || err == ENOSYS ? -1 : err;
#else
    (void)fd;
    return -1;
#endif
}

int sync_to_disk(int fd) {
    SyncTarget one{fd, 0, 0};
    sync_then_flush_devices({&one, 1}, fsync_errno, flush_device_cache);
    return one.err;
}

}  // namespace bvd
