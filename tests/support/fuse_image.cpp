/*
 * Makes a filesystem image in a file, formats it and mounts it through FUSE by running
 * command-line tools in a shell. The constructor works in stages, and a stage that fails leaves
 * its reason in why_ and returns, so a test can skip instead of failing. The mounted flag is set
 * last, after the kernel confirms the mount. The destructor undoes only what was reached, going by
 * that flag and the loop device name.
 */
#include "support/fuse_image.h"

#if defined(__linux__)
#include <sys/statfs.h>
#endif

#include <string>

#include "support/fixture_writer.h"
#include "support/run_process.h"

namespace bvd::test_mount {
namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using fixtures::read_file;

// Compared only in the Linux branch, so other platforms would warn about an unused constant.
[[maybe_unused]] constexpr long FUSE_SUPER_MAGIC_VALUE = 0x65735546;

// Keeps spaces and shell signs in a path literal; the word itself must hold no single quote.
std::string in_quotes(const std::string& word) { return "'" + word + "'"; }

// A command line through the shell (the tools are found on PATH); a daemon it starts must not
// hold our pipes, so its output goes to `log`.
test_process::Outcome shell(const std::string& line) { return test_process::run({"/bin/sh", "-c", line}); }

bool on_program_path(const std::string& name) { return shell("command -v " + name + " >/dev/null").exit_code == 0; }

}  // namespace

FuseImage::FuseImage(const fs::path& dir, const std::string& kind) : mount_(dir / "m"), image_(dir / (kind + ".img")) {
#if !defined(__linux__)
    (void)kind;
    why_ = "FAT and exFAT images are mounted through Linux's FUSE tools";
    return;
#else
    if (!fs::exists("/dev/fuse")) {
        why_ = "/dev/fuse is missing";
        return;
    }
    // Any kind other than "fat" takes the exFAT tools.
    const std::string mkfs = kind == "fat" ? "mkfs.vfat" : "mkfs.exfat";
    const std::string mounter = kind == "fat" ? "fusefat" : "mount.exfat-fuse";
    for (const auto& tool : {mkfs, mounter, std::string("fusermount")}) {
        if (!on_program_path(tool)) {
            why_ = tool + " is not installed (scripts/setup installs it)";
            return;
        }
    }
    fs::create_directories(mount_);
    if (shell("truncate -s 96M " + in_quotes(image_.string())).exit_code != 0 ||
        shell(mkfs + " " + in_quotes(image_.string()) + " >/dev/null 2>&1").exit_code != 0) {
        why_ = "could not make the " + kind + " image";
        return;
    }
    std::string line;
    if (kind == "fat") {
        line = mounter + " -o rw+ " + in_quotes(image_.string()) + " " + in_quotes(mount_.string());
    } else {
        // exfat-fuse run by root wants a block device: the image goes through a loop device.
        const auto loop = shell("losetup -f --show " + in_quotes(image_.string()));
        if (loop.exit_code != 0) {
            why_ = "no loop device for the exFAT image: " + loop.err;
            return;
        }
        // losetup prints the device with a line end: "/dev/loop0\n" is kept as "/dev/loop0".
        // Stored before mounting, so the destructor detaches it even if the mount fails.
        loop_ = loop.out.substr(0, loop.out.find('\n'));
        line = mounter + " " + in_quotes(loop_) + " " + in_quotes(mount_.string());
    }
    const fs::path log = dir / (kind + ".log");
    const auto mounted = shell(line + " >" + in_quotes(log.string()) + " 2>&1");
    struct statfs st {};
    // A zero exit code is not enough: without a mount, statfs would describe the filesystem that
    // holds the empty directory.
    if (mounted.exit_code != 0 || ::statfs(mount_.c_str(), &st) != 0 || st.f_type != FUSE_SUPER_MAGIC_VALUE) {
        std::error_code ec;
        const Bytes said = fs::exists(log, ec) ? read_file(log) : Bytes{};
        why_ = mounter + " could not mount the image (FUSE not usable here?): " + std::string(said.begin(), said.end());
        return;
    }
    mounted_ = true;
#endif
}

FuseImage::~FuseImage() {
    if (mounted_) (void)shell("fusermount -u " + in_quotes(mount_.string()) + " >/dev/null 2>&1");
    // Detached after the unmount, since the mounted filesystem still uses the device.
    if (!loop_.empty()) (void)shell("losetup -d " + in_quotes(loop_));
}

bool holds_temporary(const fs::path& dir) {
    // With the error code, a folder that cannot be opened gives an empty walk, hence false.
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.path().filename().string().find(".bvd-part-") != std::string::npos) return true;
    return false;
}

}  // namespace bvd::test_mount
