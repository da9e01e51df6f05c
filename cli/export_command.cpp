// bvd export FOLDER -o DIR [--passphrase-file FILE] [--quiet]
#include "arguments.h"
#include "commands.h"
#include "export_names.h"
#include "interrupt.h"
#include "name_escape.h"
#include "open_vault_for.h"
#include "progress.h"

#include "bvd/vault.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

namespace bvd::cli {
namespace {

namespace fs = std::filesystem;

struct Totals {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;  // as recorded in the index
};

Totals count_files(const Vault& vault) {
    Totals totals;
    walk_tree(vault, [&totals](const TreeStep& step) {
        if (!step.entry.is_dir) {
            ++totals.files;
            totals.bytes += step.entry.size;
        }
        return true;
    });
    return totals;
}

// Sets the time of an open folder or file; the OS text on failure.
void set_mtime(int fd, std::uint64_t seconds, std::string& error) {
    timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(std::min<std::uint64_t>(seconds, LLONG_MAX));
    if (::futimens(fd, times) != 0) error = std::strerror(errno);
}

FileId id_of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Folders left while their files waited in the batch, whose times are set once those are in place.
constexpr std::size_t FOLDER_TIMES_MAX = 64;

// One export: the walk's entries become folders and files under DIR, each made inside the folder
// opened for it (never by path), each checked before it is written; every problem is one line on
// standard error, and the export goes on. A folder that cannot be made is counted, failed or
// skipped, as is every file under it.
class Exporter {
public:
    Exporter(Vault& vault, const OutputFolder& dir, std::optional<FileId> store, Progress& progress)
        : vault_(vault), progress_(progress), top_(dir), store_(store) {
        blobs_ = vault.own_files.kept_folders.empty() ? FileId{} : vault.own_files.kept_folders.front();
    }

    bool visit(const TreeStep& step) {
        close_folders_from(step.depth);
        const DirEntry& entry = step.entry;
        const std::string shown = shown_path(entry.name);
        if (skipping_below_ < open_.size()) {  // inside a folder that could not be made
            skip(entry, shown);
            return true;
        }
        if (const auto reason = unusable_name_reason(entry.name)) {
            report(shown, std::string("skipped: ") + std::string(*reason));
            skip(entry, shown);
            return true;
        }
        if (entry.is_dir) {
            OutputFolder made;
            const bool usable = make_folder(entry.name, shown, made);
            open_folder(entry, shown, std::move(made), usable);
        } else {
            export_file(entry, shown);
        }
        return true;
    }

    void finish() {
        close_folders_from(0);
        publish_pending();
    }

    std::uint64_t written = 0;
    std::uint64_t failed = 0;
    std::uint64_t skipped = 0;

private:
    struct OpenFolder {
        std::size_t shown_length;  // shown_ before this folder's name was added
        std::uint64_t mtime;
        OutputFolder folder;       // not open when the folder could not be made
        bool made;                 // there to write into: its time is set when it is left
    };

    const OutputFolder& current() const { return open_.empty() ? top_ : open_.back().folder; }

    std::string shown_path(std::string_view name) const {
        return open_.empty() ? escape_name(name) : shown_ + "/" + escape_name(name);
    }

    void report(const std::string& shown, const std::string& reason) {
        progress_.clear();
        std::fprintf(stderr, "bvd: %s: %s\n", shown.c_str(), reason.c_str());
    }

    void count_skipped() {
        ++skipped;
        progress_.file_done();
    }

    // An entry not written, a folder (with all it holds) included.
    void skip(const DirEntry& entry, const std::string& shown) {
        if (entry.is_dir) {
            open_folder(entry, shown, {}, false);
            ++skipped;
        } else {
            count_skipped();
        }
    }

    // True when the folder is there to write into: made now, or a real folder that was already
    // there (an export adds to it; files in it are never replaced). Opened once, never through a
    // link; every failure is counted.
    bool make_folder(std::string_view name, const std::string& shown, OutputFolder& out) {
        bool made = false;
        const int err = current().child(name, true, out, &made);
        if (err == ENOTDIR || err == ELOOP) {
            report(shown, "skipped: something that is not a folder is already there");
            ++skipped;
            return false;
        }
        if (err != 0) {
            report(shown, std::string("failed: ") + std::strerror(err));
            ++failed;
            return false;
        }
        if (made) {
            created_.add(static_cast<dev_t>(out.id().dev), static_cast<ino_t>(out.id().ino));
            return true;
        }
        if (created_.contains(static_cast<dev_t>(out.id().dev), static_cast<ino_t>(out.id().ino))) {
            report(shown, "skipped: the name collides with another one in its folder on this filesystem");
            ++skipped;
            return false;
        }
        // A bind mount of the store, or the store's blobs, reached by a name inside DIR.
        if ((store_ && out.id() == *store_) || out.id() == blobs_) {
            report(shown, "skipped: that is the protected folder itself");
            ++skipped;
            return false;
        }
        return true;
    }

    // The file is written and verified now, and put in place with the batch it joins: one sync
    // for many files instead of two for each.
    void export_file(const DirEntry& entry, const std::string& shown) {
        const OutputFolder& folder = current();
        auto out = extract_node_unpublished_in(vault_, entry.ino, entry.size, folder, entry.name, Replace::Never,
                                               progress_.counter(), &run_temporaries());
        if (!out) {
            file_outcome(folder, std::string(entry.name), shown, {}, {}, fail(std::move(out.error().error)));
            return;
        }
        std::string time_error;
        if (auto timed = out->set_modified(entry.mtime); !timed) time_error = timed.error().detail;
        const FileId id = out->id();
        pending_.add(std::move(*out), [this, folder, name = std::string(entry.name), shown, id,
                                       time_error = std::move(time_error)](Result<void, VaultError> done) {
            if (!done && done.error().refusal == Refusal::Exists) {
                file_outcome(folder, name, shown, id, time_error, fail(FsError::of(FsErrorKind::AlreadyExists)));
            } else if (!done) {
                file_outcome(folder, name, shown, id, time_error, fail(FsError::from(std::move(done.error()))));
            } else {
                file_outcome(folder, name, shown, id, time_error, {});
            }
        });
        if (pending_.full()) publish_pending();
    }

    void file_outcome(const OutputFolder& folder, const std::string& name, const std::string& shown, FileId id,
                      const std::string& time_error, Result<void, FsError> done) {
        if (!done && done.error().kind == FsErrorKind::AlreadyExists) {
            struct stat st {};
            const bool ours = ::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                              created_.contains(st.st_dev, st.st_ino);
            report(shown, ours ? "skipped: the name collides with another one in its folder on this filesystem"
                               : "skipped: a file is already there, left as it was");
            count_skipped();
            return;
        }
        if (!done) {
            report(shown, done.error().display());
            ++failed;
            progress_.file_done();
            return;
        }
        created_.add(static_cast<dev_t>(id.dev), static_cast<ino_t>(id.ino));
        if (!time_error.empty()) report(shown, "written, but its modification time could not be set: " + time_error);
        ++written;
        progress_.file_done();
    }

    // Files waiting are put in place; then the times of the folders left meanwhile are set, since
    // naming a file in a folder changes its time.
    void publish_pending() {
        pending_.commit();
        for (const auto& [folder, mtime] : folder_times_) {
            std::string error;
            set_mtime(folder.fd(), mtime, error);
        }
        folder_times_.clear();
    }

    void open_folder(const DirEntry& entry, const std::string& shown, OutputFolder folder, bool usable) {
        open_.push_back({shown_.size(), entry.mtime, std::move(folder), usable});
        shown_ = shown;
        if (!usable && skipping_below_ > open_.size() - 1) skipping_below_ = open_.size() - 1;
    }

    // Leaves the folders at `depth` and below: their content is complete, so their own times are
    // set now (writing into a folder changes its time).
    void close_folders_from(std::size_t depth) {
        while (open_.size() > depth) {
            OpenFolder folder = std::move(open_.back());
            open_.pop_back();
            if (folder.made && folder.folder.is_open()) {
                if (pending_.empty()) {
                    std::string error;
                    set_mtime(folder.folder.fd(), folder.mtime, error);
                } else {
                    folder_times_.emplace_back(std::move(folder.folder), folder.mtime);
                    // Each waiting folder holds a descriptor: the batch goes out before too many wait.
                    if (folder_times_.size() >= FOLDER_TIMES_MAX) publish_pending();
                }
            }
            shown_.resize(folder.shown_length);
            if (skipping_below_ >= open_.size()) skipping_below_ = SIZE_MAX;
        }
    }

    Vault& vault_;
    Progress& progress_;
    OutputFolder top_;   // DIR
    std::string shown_;  // the path in the store of the folder being written into, escaped
    std::vector<OpenFolder> open_;
    std::size_t skipping_below_ = SIZE_MAX;  // index in open_ of the outermost folder not made
    CreatedEntries created_;
    std::optional<FileId> store_;
    FileId blobs_;
    BatchCommit pending_;
    std::vector<std::pair<OutputFolder, std::uint64_t>> folder_times_;  // folders left while files waited
};

constexpr const char* INSIDE_STORE_TEXT = "the output folder is inside the protected folder itself";

// True when `folder` or any folder above it is the store (by identity: a bind mount of the store,
// or a link to it, is the store).
bool lies_in_store(const OutputFolder& folder, FileId store, FileId blobs) {
    int fd = ::dup(folder.fd());
    bool inside = false;
    for (int steps = 0; fd >= 0 && steps < 4096; ++steps) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) break;
        if (id_of(st) == store || id_of(st) == blobs) {
            inside = true;
            break;
        }
        const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat above {};
        const bool top = up < 0 || ::fstat(up, &above) != 0 || id_of(above) == id_of(st);
        ::close(fd);
        fd = up;
        if (top) break;
    }
    if (fd >= 0) ::close(fd);
    return inside;
}

// The output folder, made if missing, opened once; never the store or a folder inside it (checked
// by path before anything is made, and by identity on the folder really opened).
std::variant<OutputFolder, std::string> prepare_output(const Vault& vault, const fs::path& dir,
                                                       std::optional<FileId>& store) {
    std::error_code ec;
    const fs::path store_path = fs::canonical(vault.root, ec);
    const fs::path out = ec ? fs::path() : fs::weakly_canonical(fs::absolute(dir, ec), ec);
    if (!ec) {
        const auto mismatch = std::mismatch(store_path.begin(), store_path.end(), out.begin(), out.end());
        if (mismatch.first == store_path.end()) return std::string(INSIDE_STORE_TEXT);
    }
    struct stat st {};
    if (::stat(vault.root.c_str(), &st) == 0) store = id_of(st);
    const FileId blobs = vault.own_files.kept_folders.empty() ? FileId{} : vault.own_files.kept_folders.front();

    // The part of DIR that exists, opened; then each missing folder made inside the one above it.
    const fs::path wanted = fs::absolute(dir, ec).lexically_normal();
    if (ec) return dir.string() + ": " + ec.message();
    fs::path existing = wanted;
    std::vector<std::string> missing;
    OutputFolder folder;
    for (;;) {
        const int err = OutputFolder::open(existing, folder);
        if (err == 0) break;
        if (err != ENOENT || !existing.has_relative_path() || existing.filename().empty()) {
            return dir.string() + ": " + std::strerror(err);
        }
        missing.push_back(existing.filename().string());
        existing = existing.parent_path();
    }
    if (store && lies_in_store(folder, *store, blobs)) return std::string(INSIDE_STORE_TEXT);
    for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
        OutputFolder inner;
        if (const int err = folder.child(*name, true, inner); err != 0) return dir.string() + ": " + std::strerror(err);
        folder = std::move(inner);
    }
    return folder;
}

// Each file waiting for the batch's one sync holds a descriptor: the soft limit is raised to what
// the system allows, so that batches are large and syncs few.
void allow_more_open_files() {
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 65536);
#if defined(__APPLE__)
    // Apple's setrlimit(2): at most min(OPEN_MAX, rlim_max) for this limit, or it fails (EINVAL).
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, OPEN_MAX);
#endif
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

int run_export(std::span<char* const> raw_args) {
    const auto args = parse_command_args(raw_args, {.output = true, .quiet = true});
    if (!args || args->operands.size() != 1 || args->operands[0].empty()) return usage_error(EXPORT_COMMAND);

    auto vault = open_vault_for(*args, EXPORT_COMMAND);
    if (!vault) return vault.error();

    std::optional<FileId> store;
    auto prepared = prepare_output(*vault, *args->output, store);
    if (const auto* refused = std::get_if<std::string>(&prepared)) return failure(*refused);

    allow_more_open_files();
    const Totals totals = count_files(*vault);
    Progress progress(progress_wanted(args->quiet), totals.bytes, totals.files);
    const BlobsKeptOpen blobs(*vault);  // one open of the folder, not one for each file
    Exporter exporter(*vault, std::get<OutputFolder>(prepared), store, progress);
    walk_tree(*vault, [&exporter](const TreeStep& step) { return exporter.visit(step); });
    exporter.finish();
    progress.clear();
    if (exporter.failed == 0 && exporter.skipped == 0) return EXIT_OK;
    std::fprintf(stderr, "bvd: %llu written, %llu failed, %llu skipped\n", static_cast<unsigned long long>(exporter.written),
                 static_cast<unsigned long long>(exporter.failed), static_cast<unsigned long long>(exporter.skipped));
    return EXIT_FAILED;
}

}  // namespace

const Command EXPORT_COMMAND = {
    "export", "bvd export FOLDER -o DIR [--passphrase-file FILE] [--quiet]",
    "Recreates a protected folder's whole tree under DIR (made if missing): every folder, empty ones\n"
    "too, and every file, each written in full only once it has verified, with the modification time\n"
    "the folder recorded. A file already in DIR is never replaced. A file that cannot be exported\n"
    "(damaged or missing content; a name that cannot be a file name here, or that collides with\n"
    "another on this filesystem) is reported with its path and the reason, and the export goes on.\n"
    "Exit 0 only if every file was written; else 1, after a line counting written, failed and skipped.",
    run_export};

}  // namespace bvd::cli
