// Writing outputs: what no output may replace, and the writer that never shows a partial file.
#pragma once

#include "bvd/errors.h"
#include "bvd/output_folder.h"
#include "bvd/result.h"
#include "bvd/streams.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bvd {

// What an output must never replace: each of `files` under any name (through a symbolic link, or
// a hard link of it) and at its own place even while it does not exist, and any file in each of
// `folders` (a hard link of one elsewhere included). A refused output fails with
// VaultError::refused(refusal).
// Each is compared by identity (device and inode), never by path, with the folder an output is
// really written into: a bind mount or a link swapped in later reaches the same identities.
struct OutputGuard {
    std::vector<std::filesystem::path> files;
    std::vector<std::filesystem::path> folders;
    Refusal refusal = Refusal::None;

    // A kept file as found once: its folder, its name there, and the file while it exists.
    struct Place {
        FileId folder;
        std::string name;
        bool exists = false;
        FileId file;
    };
    // The same files and folders, found once (identify()); until then, found at every check.
    bool identified = false;
    std::vector<Place> kept_files;
    std::vector<FileId> kept_folders;
    // Finds the identities now; what does not exist yet keeps only its place.
    void identify();
};

// True when the file a write to `destination` really replaces (the last link followed, the folder
// resolved) is one the guard keeps.
bool guard_refuses(const OutputGuard& guard, const std::filesystem::path& destination);
// True when the open file `fd` (standard output, say) is one the guard keeps: `-o -` appended to
// a store's file or to the container is refused as a path to it is.
bool guard_refuses_descriptor(const OutputGuard& guard, int fd);

// Told the size of each verified piece of plaintext as it is written out (a progress display).
using ProgressFn = std::function<void(std::uint64_t bytes)>;

// What a committed output may do to an entry already at its destination.
enum class Replace {
    Allowed,  // the file there is replaced (as a whole, only at commit)
    Never,    // anything there (a symbolic link included) is left alone: create and commit fail with EEXIST
    // As Allowed for a file; a pipe, socket or device there (a link to one followed) is never opened,
    // whose open could wait forever for a reader: create fails with Refusal::NotAFile. Where such
    // outputs are chosen in a dialog, and writing into one is never what was meant.
    FilesOnly
};

// The text of Refusal::NotAFile.
inline constexpr const char* OUTPUT_NOT_A_FILE_TEXT = "the output is not a regular file";

// Writes a file so that nothing partial is ever seen under its name: the bytes go to a new
// temporary file in the destination's folder, which commit() flushes and renames onto the
// destination (permission bits 0666 before the umask; a replaced file's own bits). Where the system
// allows it (Linux), that file has no name at all until commit, so a crash or a kill leaves nothing
// behind; elsewhere its hidden name is registered with `temporaries` (if given) for a signal
// handler to remove. Dropped without commit, the temporary file is removed and the destination is
// left exactly as it was. A destination the guard keeps is refused before anything is created.
//
// The destination's folder is opened once, at create(): every later step (the temporary, the
// checks, the commit) happens inside that very folder, so no change of a path component meanwhile
// can redirect the write. With Replace::Never the commit never replaces anything on any filesystem:
// a rename that refuses to replace, else a hard link, else (FAT, exFAT) the final name claimed by an
// exclusive create and the verified file renamed onto that claim (a crash between those two steps
// leaves an empty file under the name, never part of the content). A writer may be made, written
// and committed on any thread; different writers share nothing but `temporaries`.
class SafeFileWriter final : public ByteWriter {
public:
    static Result<SafeFileWriter, VaultError> create(const std::filesystem::path& destination,
                                                     const OutputGuard& guard = {},
                                                     Replace replace = Replace::Allowed,
                                                     TemporaryNames* temporaries = nullptr);
    // The file `name` (one name) inside an open folder; a link there is never followed.
    static Result<SafeFileWriter, VaultError> create_in(const OutputFolder& folder, std::string_view name,
                                                        const OutputGuard& guard, Replace replace,
                                                        TemporaryNames* temporaries = nullptr);
    SafeFileWriter(SafeFileWriter&& other) noexcept;
    SafeFileWriter& operator=(SafeFileWriter&& other) noexcept;
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;
    ~SafeFileWriter() override;

    Result<void, VaultError> write(std::span<const std::uint8_t> bytes) override;
    Result<void, VaultError> flush() override;
    Result<void, VaultError> commit();

    // commit() in two steps, for many files made durable by one sync. finish() writes out what is
    // buffered and leaves the file unnamed (or under its hidden name). publish(), called only once
    // the caller has made the content durable (BatchCommit does), puts the file in place as commit()
    // would, without syncing the file or its folder: the caller syncs the folder afterwards. A
    // failure of either discards the file.
    Result<void, VaultError> finish();
    Result<void, VaultError> publish();

    // After the last write: the file's modification time (seconds since 1970), kept when it is put
    // in place.
    Result<void, VaultError> set_modified(std::uint64_t seconds);
    // The file being written (the same file once it is in place); {} when there is none.
    FileId id() const;

    // The library's own: what a writer holds is made only inside it.
    struct State;
    explicit SafeFileWriter(std::unique_ptr<State> state);

private:
    friend class BatchCommit;
    std::unique_ptr<State> state_;
};

// Finished writers put in place together: one sync of each filesystem they are on makes all their
// contents durable, then each is published in the order added (never before the sync, so a crash
// leaves no name holding part of a file), then each folder that gained a name is synced once.
// `done` runs for each, in order, after all of that, with the file's own outcome; a failure of one
// (its name taken meanwhile, say) leaves the others as they are. At most `max_files` writers
// (each holding a descriptor) or `max_bytes` of content wait; full() says when to commit().
class BatchCommit {
public:
    using Done = std::function<void(Result<void, VaultError>)>;
    static constexpr std::size_t DEFAULT_MAX_FILES = 4096;  // fewer where descriptors are scarce
    static constexpr std::uint64_t DEFAULT_MAX_BYTES = 64ull << 20;

    explicit BatchCommit(std::size_t max_files = DEFAULT_MAX_FILES, std::uint64_t max_bytes = DEFAULT_MAX_BYTES);
    BatchCommit(const BatchCommit&) = delete;
    BatchCommit& operator=(const BatchCommit&) = delete;
    ~BatchCommit();  // whatever still waits is discarded, never published

    // Takes a writer after finish() (called here if it was not); `done` runs now on a failure.
    void add(SafeFileWriter writer, Done done);
    bool full() const { return pending_.size() >= max_files_ || bytes_ >= max_bytes_; }
    bool empty() const { return pending_.empty(); }
    void commit();

private:
    struct Pending {
        SafeFileWriter writer;
        Done done;
        Result<void, VaultError> outcome;
    };
    std::size_t max_files_;
    std::uint64_t max_bytes_;
    std::uint64_t bytes_ = 0;
    std::vector<Pending> pending_;
};

// The whole of `bytes` written through SafeFileWriter.
Result<void, VaultError> write_file_safely(const std::filesystem::path& destination,
                                           std::span<const std::uint8_t> bytes, const OutputGuard& guard = {},
                                           TemporaryNames* temporaries = nullptr,
                                           Replace replace = Replace::Allowed);

}  // namespace bvd
