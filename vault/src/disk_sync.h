// Making written files durable where fsync alone does not. Linux's fsync empties the drive's
// write cache too; Apple's fsync(2) only hands the data to the drive, and fcntl(2)'s F_FULLFSYNC
// then empties the drive's cache, after which everything fsync'd before on that device is on
// the disk. So a batch there is: every file's fsync, then one F_FULLFSYNC per device.
#pragma once

#include <cstdint>
#include <span>

namespace bvd {

struct SyncTarget {
    int fd = -1;
    std::uint64_t dev = 0;  // the device the file lives on
    int err = 0;            // in: 0 to sync, an errno to leave alone; out: the file's outcome
};

// 0 or an errno.
using SyncStep = int (*)(int fd);
// 0, an errno, or -1 where the filesystem has no such flush (the fsyncs then stand).
using FlushStep = int (*)(int fd);

// Each target's `sync` in order, then one `flush` per device through the last of its targets
// that synced; a failed flush becomes the outcome of every target on that device that had synced.
void sync_then_flush_devices(std::span<SyncTarget> targets, SyncStep sync, FlushStep flush);

int fsync_errno(int fd);
// F_FULLFSYNC where the system has it; -1 elsewhere and where the filesystem refuses it as unknown.
int flush_device_cache(int fd);

// One file or folder: fsync, then its device's cache emptied (Apple's form of Linux's fsync).
int sync_to_disk(int fd);

}  // namespace bvd
