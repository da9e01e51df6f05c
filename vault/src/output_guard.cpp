// Which file a write really replaces, and whether that file is one the output must never touch:
// encrypted material replaced by its own plaintext would be lost for good.
#include "output_guard.h"

#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bvd {
namespace {

bool stat_of(const std::filesystem::path& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

bool same_entry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::filesystem::path folder_of(const std::filesystem::path& path) {
    auto folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// True when some entry right inside `folder` is the file `target` (another name of it: a hard link).
bool folder_holds(const std::filesystem::path& folder, const struct stat& target) {
    const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return false;
    DIR* dir = ::fdopendir(dir_fd);
    if (dir == nullptr) {
        ::close(dir_fd);
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {};
        if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && same_entry(st, target)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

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

bool guard_refuses(const OutputGuard& guard, const std::filesystem::path& destination) {
    try {
        return guard_refuses_target(guard, output_target(destination));
    } catch (const std::exception&) {  // unable to tell (memory running short): refuse
        return true;
    }
}

bool guard_refuses_target(const OutputGuard& guard, const std::filesystem::path& target) {
    struct stat file {}, folder {};
    const bool exists = stat_of(target, file);
    const bool folder_known = stat_of(folder_of(target), folder);

    for (const auto& kept : guard.files) {
        struct stat st {};
        // The kept file under any name: the same file through a link, or a hard link of it.
        if (exists && stat_of(kept, st) && same_entry(st, file)) return true;
        // Its own place, even while it does not exist (a store without an index).
        if (folder_known && stat_of(folder_of(kept), st) && same_entry(st, folder) &&
            target.filename() == kept.filename())
            return true;
    }
    for (const auto& kept : guard.folders) {
        struct stat st {};
        if (!stat_of(kept, st)) continue;
        if (folder_known && same_entry(st, folder)) return true;  // any file in it, new or old
        // A hard link elsewhere of one of its files.
        if (exists && S_ISREG(file.st_mode) && file.st_nlink > 1 && file.st_dev == st.st_dev && folder_holds(kept, file))
            return true;
    }
    return false;
}

OutputGuard input_guard(const std::filesystem::path& input) { return OutputGuard{{input}, {}, OUTPUT_IS_INPUT_TEXT}; }

OutputGuard store_guard(const Vault& vault) {
    return OutputGuard{{vault.root / "BRIMVOLDER", vault.root / "index"}, {vault.root / "blobs"}, OUTPUT_IN_STORE_TEXT};
}

bool is_store_file(const Vault& vault, const std::filesystem::path& path) {
    return guard_refuses(store_guard(vault), path);
}

}  // namespace bvd
