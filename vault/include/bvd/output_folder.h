// Where outputs go: a folder opened once, so that no later change to the path it was reached by
// can move a write elsewhere; and the names of temporary files, for whoever cleans up when the
// process is ended by a signal.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace bvd {

// A file's identity on this system: the same pair is the same file, whatever path reaches it (a
// bind mount of a folder shows the same pair as the folder itself).
struct FileId {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    bool operator==(const FileId&) const = default;
};

// An open folder that outputs are made in: every file and folder made through it lands in that
// very folder, whatever later happens to the path it was opened by. Copies share one descriptor,
// closed with the last of them; usable from several threads at once.
class OutputFolder {
public:
    OutputFolder() = default;

    // The folder at `path`, every link on the way followed (the user chose it); 0 or an errno.
    static int open(const std::filesystem::path& path, OutputFolder& out);
    // The folder `name` (one name, no "/") right inside this one, never reached through a link
    // (openat2 with RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH where the kernel has it), made first
    // (0777 less the umask) when `make` is set and it is missing. `made` tells whether it was made
    // now. 0 or an errno (EEXIST never: a folder already there is opened; ENOTDIR or ELOOP for
    // something else already there).
    int child(std::string_view name, bool make, OutputFolder& out, bool* made = nullptr) const;

    bool is_open() const { return state_ != nullptr; }
    int fd() const;         // valid while any copy lives
    FileId id() const;      // taken when it was opened
    std::filesystem::path path() const;  // as reached, for messages

    // What this folder's filesystem can do, found out once per folder (-1 unknown, 0 no, 1 yes).
    struct Abilities {
        std::atomic<int> unnamed_files{-1};   // O_TMPFILE files that can be named later
        std::atomic<int> rename_noreplace{-1};
        std::atomic<int> hard_links{-1};
    };
    Abilities& abilities() const;

private:
    struct State;
    static int adopt(int fd, const std::filesystem::path& path, OutputFolder& out);
    std::shared_ptr<State> state_;
};

// The named temporary files of the writers that were given this registry, for a signal handler
// (or a window being closed) to remove: remove_all() only unlinks, and is async-signal-safe. The
// library keeps no registry of its own; the program that owns the process makes one, gives it to
// its writers and installs the handler. Registering never fails a write: a full registry only
// means that one temporary is not cleaned up by remove_all().
//
// remove_all() may run on one thread while writers go on on others (a window closing while a
// save is stuck): a name it takes stays its own until unlinked, and a name registered once it has
// begun is refused (CLOSED), so that no temporary is made that nobody would remove.
class TemporaryNames {
public:
    static constexpr std::size_t CAPACITY = 1024;
    static constexpr std::size_t NAME_MAX_BYTES = 255;
    // add()'s answer once remove_all() has begun: the process is ending, make no file.
    static constexpr int CLOSED = -2;

    TemporaryNames() = default;
    TemporaryNames(const TemporaryNames&) = delete;
    TemporaryNames& operator=(const TemporaryNames&) = delete;

    // Registers `name` inside the folder `dir_fd` (kept open by the caller until remove()); a
    // ticket for remove(), -1 when there is no room, CLOSED once remove_all() has begun.
    int add(int dir_fd, std::string_view name);
    // The name is gone (renamed or removed) or about to be: it is no longer removed by remove_all().
    // False when remove_all() took it first: then it returns only once the name is unlinked (the
    // caller's folder stays open until then), and the caller must not put a file under it.
    bool remove(int ticket);
    // Unlinks every name still registered. Async-signal-safe; each name is unlinked at most once.
    void remove_all();
    std::size_t count() const;

private:
    enum : int { FREE = 0, FILLING = 1, READY = 2, TAKEN = 3, UNLINKED = 4 };
    struct Slot {
        std::atomic<int> state{FREE};
        int dir_fd = -1;
        char name[NAME_MAX_BYTES + 1] = {};
    };
    std::atomic<bool> closed_{false};
    Slot slots_[CAPACITY];
};

}  // namespace bvd
