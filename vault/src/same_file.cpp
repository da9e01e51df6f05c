// Whether an output would land on the encrypted material it is made from.
#include "bvd/vault.h"

#include <sys/stat.h>

namespace bvd {

bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool is_store_file(const Vault& vault, const std::filesystem::path& path) {
    if (is_same_file(path, vault.root / "BRIMVOLDER") || is_same_file(path, vault.root / "index")) return true;
    auto folder = path.parent_path();
    if (folder.empty()) folder = ".";
    return is_same_file(folder, vault.root / "blobs");
}

}  // namespace bvd
