// A FAT or exFAT image made with dosfstools / exfatprogs and mounted through FUSE (fusefat,
// exfat-fuse over a loop device) for a test's life: the filesystems of USB sticks, which have no
// unnamed files, no rename that refuses to replace and no hard links. Where that cannot be done
// (no /dev/fuse, a tool missing, no loop device) it is not mounted and why() says why.
#pragma once

#include <filesystem>
#include <string>

namespace bvd::test_mount {

class FuseImage {
public:
    // `kind` is "fat" or "exfat"; the image and its mount point go inside `dir`.
    FuseImage(const std::filesystem::path& dir, const std::string& kind);
    ~FuseImage();
    FuseImage(const FuseImage&) = delete;
    FuseImage& operator=(const FuseImage&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::filesystem::path& path() const { return mount_; }

private:
    std::filesystem::path mount_, image_;
    std::string loop_;
    std::string why_;
    bool mounted_ = false;
};

// Whether any hidden temporary file of the safe writer (".NAME.bvd-part-…") is under `dir`.
bool holds_temporary(const std::filesystem::path& dir);

}  // namespace bvd::test_mount
