// Which file a write really replaces, and whether that file is one the output must never touch:
// encrypted material replaced by its own plaintext would be lost for good. Everything is compared
// by identity with the folder a write really goes into, never by path.
#include "output_guard.h"

#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace bvd {
namespace {

bool stat_of(const std::filesystem::path& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

std::filesystem::path folder_of(const std::filesystem::path& path) {
    auto folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// True when some entry right inside `folder` is the file `target` (another name of it: a hard link).
bool folder_holds(const std::filesystem::path& folder, const struct stat& target) {
    const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_fd < 0) return false;
    DIR* dir = ::fdopendir(dir_fd);
    if (dir == nullptr) {
        ::close(dir_fd);
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {};
        if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && file_id(st) == file_id(target)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// The guard itself when it was identified, else `scratch` holding its identities found now.
const OutputGuard& identified(const OutputGuard& guard, OutputGuard& scratch) {
    if (guard.identified) return guard;
    scratch.files = guard.files;
    scratch.folders = guard.folders;
    scratch.identify();
    return scratch;
}

// A hard link elsewhere of one of a kept folder's files (or, for an open file, that file itself).
bool held_by_kept_folder(const OutputGuard& ids, const struct stat& file) {
    for (std::size_t i = 0; i < ids.kept_folders.size() && i < ids.folders.size(); ++i) {
        if (ids.kept_folders[i].dev != static_cast<std::uint64_t>(file.st_dev)) continue;
        if (folder_holds(ids.folders[i], file)) return true;
    }
    return false;
}

}  // namespace

FileId file_id(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void OutputGuard::identify() {
    kept_files.clear();
    kept_folders.clear();
    for (const auto& kept : files) {
        Place place;
        struct stat st {};
        if (!stat_of(folder_of(kept), st)) continue;  // no folder: no place a write could reach
        place.folder = file_id(st);
        place.name = kept.filename().string();
        if (stat_of(kept, st)) {
            place.exists = true;
            place.file = file_id(st);
        }
        kept_files.push_back(std::move(place));
    }
    for (const auto& kept : folders) {
        struct stat st {};
        // A folder missing now keeps an identity no folder has, in step with `folders`.
        kept_folders.push_back(stat_of(kept, st) ? file_id(st) : FileId{~0ull, ~0ull});
    }
    identified = true;
}

std::filesystem::path output_target(const std::filesystem::path& destination) {
    std::error_code ec;
    // An existing file: every link followed, the last one included; that file is the one replaced.
    auto full = std::filesystem::canonical(destination, ec);
    if (!ec) return full;
    // A new name (or a link to nothing, which is itself replaced): the folder resolved.
    auto folder = std::filesystem::canonical(folder_of(destination), ec);
    if (ec) return destination;
    return folder / destination.filename();
}

int look_at(const OutputFolder& folder, const std::string& name, struct stat& entry) {
    return ::fstatat(folder.fd(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int resolve_output(const std::filesystem::path& destination, bool follow_last, ResolvedOutput& out) {
    if (destination.empty()) return ENOENT;
    std::filesystem::path path = destination;
    const std::string last = destination.filename().string();
    if (last.empty() || last == "." || last == "..") {
        // "dir/", "x/..": the folder it names (a folder: no file can be written there).
        std::error_code ec;
        path = std::filesystem::canonical(destination, ec);
        if (ec) return ec.value();
        if (path.filename().empty()) return EISDIR;  // "/"
    }
    for (int round = 0; round < 2; ++round) {
        if (const int err = OutputFolder::open(folder_of(path), out.folder); err != 0) return err;
        out.name = path.filename().string();
        const int err = look_at(out.folder, out.name, out.entry);
        if (err != 0 && err != ENOENT) return err;
        out.exists = err == 0;
        if (!out.exists || !S_ISLNK(out.entry.st_mode) || !follow_last) return 0;
        // A link: the file it leads to is the one replaced, in its own folder.
        std::error_code ec;
        auto target = std::filesystem::canonical(path, ec);
        if (ec) return 0;  // a link to nothing is itself what gets replaced
        path = std::move(target);
    }
    return ELOOP;  // the target became a link meanwhile
}

bool guard_refuses_entry(const OutputGuard& guard, FileId folder, std::string_view name, const struct stat* entry) {
    OutputGuard scratch;
    const OutputGuard& ids = identified(guard, scratch);
    for (const FileId& kept : ids.kept_folders) {
        if (kept == folder) return true;  // any file in it, new or old
    }
    for (const auto& kept : ids.kept_files) {
        if (kept.folder == folder && kept.name == name) return true;  // its own place, even while missing
        if (entry && kept.exists && kept.file == file_id(*entry)) return true;  // the same file by another name
    }
    return entry && S_ISREG(entry->st_mode) && entry->st_nlink > 1 && held_by_kept_folder(ids, *entry);
}

bool guard_refuses(const OutputGuard& guard, const std::filesystem::path& destination) {
    try {
        ResolvedOutput out;
        if (resolve_output(destination, true, out) != 0) return false;  // nothing can be written there
        return guard_refuses_entry(guard, out.folder.id(), out.name, out.exists ? &out.entry : nullptr);
    } catch (const std::exception&) {  // unable to tell (memory running short): refuse
        return true;
    }
}

bool guard_refuses_descriptor(const OutputGuard& guard, int fd) {
    try {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;  // a terminal, pipe or device
        OutputGuard scratch;
        const OutputGuard& ids = identified(guard, scratch);
        for (const auto& kept : ids.kept_files) {
            if (kept.exists && kept.file == file_id(st)) return true;
        }
        return held_by_kept_folder(ids, st);
    } catch (const std::exception&) {
        return true;
    }
}

OutputGuard input_guard(const std::filesystem::path& input) {
    OutputGuard guard;
    guard.files = {input};
    guard.refusal = Refusal::OutputIsInput;
    return guard;
}

OutputGuard store_guard(const Vault& vault) {
    if (vault.own_files.identified) return vault.own_files;
    OutputGuard guard;
    guard.files = {vault.root / "BRIMVOLDER", vault.root / "index"};
    guard.folders = {vault.root / "blobs"};
    guard.refusal = Refusal::OutputInStore;
    return guard;
}

bool is_store_file(const Vault& vault, const std::filesystem::path& path) {
    return guard_refuses(store_guard(vault), path);
}

}  // namespace bvd
