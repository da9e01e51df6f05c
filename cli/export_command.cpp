// bvd export FOLDER -o DIR [--passphrase-file FILE] [--quiet]
#include "arguments.h"
#include "commands.h"
#include "export_names.h"
#include "name_escape.h"
#include "progress.h"

#include "bvd/vault.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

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

void set_mtime(const std::string& path, std::uint64_t seconds, std::string& error) {
    timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(std::min<std::uint64_t>(seconds, LLONG_MAX));
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) error = std::strerror(errno);
}

// One export: the walk's entries become folders and files under DIR, each checked before it is
// written; every problem is one line on standard error, and the export goes on.
class Exporter {
public:
    Exporter(Vault& vault, const fs::path& dir, Progress& progress) : vault_(vault), progress_(progress) {
        path_ = dir.string();
        struct stat st {};
        if (::stat(vault.root.c_str(), &st) == 0) store_ = {st.st_dev, st.st_ino};
    }

    bool visit(const TreeStep& step) {
        close_folders_from(step.depth);
        const DirEntry& entry = step.entry;
        const std::string shown = shown_path(entry.name);
        if (skipping_below_ < open_.size()) {  // inside a folder that could not be made
            if (!entry.is_dir) count_skipped();
            open_folder(entry, shown, false);
            return true;
        }
        if (const auto reason = unusable_name_reason(entry.name)) {
            report(shown, std::string("skipped: ") + std::string(*reason));
            if (entry.is_dir) open_folder(entry, shown, false);
            else count_skipped();
            return true;
        }
        const std::string destination = path_ + "/" + std::string(entry.name);
        if (entry.is_dir) {
            open_folder(entry, shown, make_folder(destination, shown));
        } else {
            export_file(entry, destination, shown);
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
        std::size_t path_length;   // path_ before this folder's name was added
        std::size_t shown_length;  // shown_ likewise
        std::uint64_t mtime;
        bool made;
    };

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

    // True when the folder is there to write into: made now, or a real folder that was already
    // there (an export adds to it; files in it are never replaced).
    bool make_folder(const std::string& destination, const std::string& shown) {
        if (::mkdir(destination.c_str(), 0777) == 0) {
            remember(destination);
            return true;
        }
        const int err = errno;
        struct stat st {};
        if (err != EEXIST || ::lstat(destination.c_str(), &st) != 0) {
            report(shown, std::string("failed: ") + std::strerror(err));
            return false;
        }
        if (created_.contains(st.st_dev, st.st_ino)) {
            report(shown, "skipped: the name collides with another one in its folder on this filesystem");
            return false;
        }
        if (!S_ISDIR(st.st_mode)) {
            report(shown, "skipped: something that is not a folder is already there");
            return false;
        }
        if (store_ && store_->first == st.st_dev && store_->second == st.st_ino) {
            report(shown, "skipped: that is the protected folder itself");
            return false;
        }
        return true;
    }

    // The file is written and verified now, and put in place with the batch it joins: one sync
    // for many files instead of two for each.
    void export_file(const DirEntry& entry, const std::string& destination, const std::string& shown) {
        auto out = extract_node_unpublished(vault_, entry.ino, entry.size, destination, Replace::Never,
                                            progress_.counter());
        if (!out) {
            file_outcome(destination, shown, entry.mtime, fail(std::move(out.error().error)));
            return;
        }
        pending_.add(std::move(*out), [this, destination, shown, mtime = entry.mtime](Result<void, VaultError> done) {
            if (!done && done.error().kind == VaultErrorKind::Io && done.error().detail == std::strerror(EEXIST)) {
                file_outcome(destination, shown, mtime, fail(FsError::of(FsErrorKind::AlreadyExists)));
            } else if (!done) {
                file_outcome(destination, shown, mtime, fail(FsError::from(std::move(done.error()))));
            } else {
                file_outcome(destination, shown, mtime, {});
            }
        });
        if (pending_.full()) publish_pending();
    }

    void file_outcome(const std::string& destination, const std::string& shown, std::uint64_t mtime,
                      Result<void, FsError> done) {
        if (!done && done.error().kind == FsErrorKind::AlreadyExists) {
            struct stat st {};
            const bool ours = ::lstat(destination.c_str(), &st) == 0 && created_.contains(st.st_dev, st.st_ino);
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
        remember(destination);
        std::string error;
        set_mtime(destination, mtime, error);
        if (!error.empty()) report(shown, "written, but its modification time could not be set: " + error);
        ++written;
        progress_.file_done();
    }

    // Files waiting are put in place; then the times of the folders left meanwhile are set, since
    // naming a file in a folder changes its time.
    void publish_pending() {
        pending_.commit();
        for (const auto& [path, mtime] : folder_times_) {
            std::string error;
            set_mtime(path, mtime, error);
        }
        folder_times_.clear();
    }

    void remember(const std::string& destination) {
        struct stat st {};
        if (::lstat(destination.c_str(), &st) == 0) created_.add(st.st_dev, st.st_ino);
    }

    void open_folder(const DirEntry& entry, const std::string& shown, bool made) {
        open_.push_back({path_.size(), shown_.size(), entry.mtime, made});
        path_ += "/";
        path_ += entry.name;
        shown_ = shown;
        if (!made && skipping_below_ > open_.size() - 1) skipping_below_ = open_.size() - 1;
    }

    // Leaves the folders at `depth` and below: their content is complete, so their own times are
    // set now (writing into a folder changes its time).
    void close_folders_from(std::size_t depth) {
        while (open_.size() > depth) {
            const OpenFolder folder = open_.back();
            open_.pop_back();
            if (folder.made) {
                if (pending_.empty()) {
                    std::string error;
                    set_mtime(path_, folder.mtime, error);
                } else {
                    folder_times_.emplace_back(path_, folder.mtime);
                }
            }
            path_.resize(folder.path_length);
            shown_.resize(folder.shown_length);
            if (skipping_below_ >= open_.size()) skipping_below_ = SIZE_MAX;
        }
    }

    Vault& vault_;
    Progress& progress_;
    std::string path_;   // the folder being written into
    std::string shown_;  // its path in the store, escaped
    std::vector<OpenFolder> open_;
    std::size_t skipping_below_ = SIZE_MAX;  // index in open_ of the outermost folder not made
    CreatedEntries created_;
    std::optional<std::pair<dev_t, ino_t>> store_;
    BatchCommit pending_;
    std::vector<std::pair<std::string, std::uint64_t>> folder_times_;  // folders left while files waited
};

// The output folder, made if missing; never the store or a folder inside it (checked before
// anything is made).
std::optional<std::string> prepare_output(const Vault& vault, const fs::path& dir) {
    std::error_code ec;
    const fs::path store = fs::canonical(vault.root, ec);
    const fs::path out = ec ? fs::path() : fs::weakly_canonical(fs::absolute(dir, ec), ec);
    if (!ec) {
        const auto mismatch = std::mismatch(store.begin(), store.end(), out.begin(), out.end());
        if (mismatch.first == store.end()) return std::string("the output folder is inside the protected folder itself");
    }
    ec.clear();
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) return dir.string() + ": " + (ec ? ec.message() : std::string("not a directory"));
    return std::nullopt;
}

int run_export(std::span<char* const> raw_args) {
    const auto args = parse_command_args(raw_args, {.output = true, .quiet = true});
    if (!args || args->operands.size() != 1 || args->operands[0].empty()) return usage_error(EXPORT_COMMAND);

    auto passphrase = passphrase_for(*args);
    if (!passphrase) return usage_error(EXPORT_COMMAND);  // no terminal to ask on
    if (!passphrase->ok()) return failure(passphrase->error().display());
    auto vault = open_vault(args->operands[0], passphrase->value().bytes());
    passphrase.reset();
    if (!vault) return failure(vault.error().display());

    if (const auto refused = prepare_output(*vault, *args->output)) return failure(*refused);

    const Totals totals = count_files(*vault);
    Progress progress(progress_wanted(args->quiet), totals.bytes, totals.files);
    Exporter exporter(*vault, *args->output, progress);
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
