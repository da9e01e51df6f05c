// Many files made durable by one sync each of their filesystems instead of two per file.
#include "bvd/vault.h"
#include "disk_sync.h"
#include "safe_write_state.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <unordered_set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace bvd {
namespace {

// Each waiting writer holds a descriptor: keep well inside the process's limit.
std::size_t files_allowed(std::size_t wanted) {
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
    const auto spare = static_cast<std::size_t>(limit.rlim_cur / 4);
    return std::max<std::size_t>(1, std::min(wanted, spare));
}

// The content of every file on the filesystem behind `fd`, written out; 0 or an errno.
int sync_filesystem(int fd) {
#ifdef __linux__
    return ::syncfs(fd) == 0 ? 0 : errno;
#else
    return ::fsync(fd) == 0 ? 0 : errno;
#endif
}

}  // namespace

BatchCommit::BatchCommit(std::size_t max_files, std::uint64_t max_bytes)
    : max_files_(files_allowed(std::max<std::size_t>(1, max_files))), max_bytes_(max_bytes) {}

BatchCommit::~BatchCommit() = default;

void BatchCommit::add(SafeFileWriter writer, Done done) {
    if (auto finished = writer.finish(); !finished) {
        if (done) done(std::move(finished));
        return;
    }
    // Room made first: a push that cannot throw never loses the writer or its `done`. Grown by
    // doubling: room for one more each time would move the whole batch at every file.
    try {
        if (pending_.size() == pending_.capacity()) pending_.reserve(std::max<std::size_t>(64, 2 * pending_.capacity()));
    } catch (const std::bad_alloc&) {
        if (done) done(fail(VaultError::io_errno(ENOMEM)));
        return;
    }
    if (writer.state_) bytes_ += writer.state_->bytes_written;
    pending_.push_back({std::move(writer), std::move(done), {}});
}

void BatchCommit::commit() {
    std::vector<Pending> batch = std::exchange(pending_, {});
    bytes_ = 0;

#if defined(__APPLE__)
    // No syncfs: each file's fsync, then one F_FULLFSYNC per device. Without the memory to list
    // them, each file on its own.
    std::vector<SyncTarget> targets;
    try {
        targets.reserve(batch.size());
    } catch (const std::bad_alloc&) {
    }
    for (auto& item : batch) {
        const int fd = item.writer.state_ ? item.writer.state_->fd : -1;
        if (targets.capacity() < batch.size()) {
            const int err = fd >= 0 ? sync_to_disk(fd) : EBADF;
            if (err != 0) item.outcome = fail(VaultError::io_errno(err));
            continue;
        }
        targets.push_back({fd, fd >= 0 ? static_cast<std::uint64_t>(item.writer.state_->folder.id().dev) : 0, 0});
    }
    if (targets.size() == batch.size()) {
        sync_then_flush_devices(targets, fsync_errno, flush_device_cache);
        for (std::size_t i = 0; i < batch.size(); ++i)
            if (targets[i].err != 0) batch[i].outcome = fail(VaultError::io_errno(targets[i].err));
    }
#else
    // One sync per filesystem (per file where syncfs is missing). Each outcome starts as success.
    std::vector<std::pair<dev_t, int>> synced;  // device, errno of its sync
    for (auto& item : batch) {
        const int fd = item.writer.state_ ? item.writer.state_->fd : -1;
        if (fd < 0) {
            item.outcome = fail(VaultError::io_errno(EBADF));
            continue;
        }
        // The file lives on its folder's filesystem: that folder's device, known since it was opened.
        const auto dev = static_cast<dev_t>(item.writer.state_->folder.id().dev);
        int err = -1;
#ifdef __linux__
        for (const auto& [d, e] : synced) {
            if (d == dev) err = e;
        }
#endif
        if (err < 0) {
            err = sync_filesystem(fd);
            try {
                synced.emplace_back(dev, err);
            } catch (const std::bad_alloc&) {
                // only means the next file on this filesystem syncs again
            }
        }
        if (err != 0) item.outcome = fail(VaultError::io_errno(err));
    }
#endif

    // Only now may the names appear: everything they will show is on the disk. Each folder that
    // gained a name is synced once, through the descriptor the names were made in.
    std::vector<OutputFolder> folders;
    std::unordered_set<int> folder_fds;
    for (auto& item : batch) {
        if (!item.outcome) {
            if (item.writer.state_) item.writer.state_->discard();
            continue;
        }
        item.outcome = item.writer.publish();
        if (!item.outcome) continue;
        const OutputFolder& folder = item.writer.state_->folder;
        if (!folder.is_open()) continue;
        try {
            if (folder_fds.insert(folder.fd()).second) folders.push_back(folder);
        } catch (const std::bad_alloc&) {
            ::sync();  // no memory to remember the folder: everything, which needs none
        }
    }
#if defined(__APPLE__)
    // The names made durable the same way; a folder that cannot be synced loses nothing written.
    std::vector<SyncTarget> folder_targets;
    try {
        for (const auto& folder : folders) folder_targets.push_back({folder.fd(), folder.id().dev, 0});
    } catch (const std::bad_alloc&) {
        ::sync();
    }
    sync_then_flush_devices(folder_targets, fsync_errno, flush_device_cache);
#else
    for (const auto& folder : folders) ::fsync(folder.fd());
#endif

    for (auto& item : batch) {
        if (item.done) item.done(std::move(item.outcome));
    }
}

}  // namespace bvd
