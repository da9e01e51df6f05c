/*
 * Turns an error into a sentence for the user through one table searched in two directions: from
 * an errno value to its reason, and from the system's message back to that reason. The two message
 * builders look at the error's kind first and send only Io details through the second search. What
 * the table lacks passes on in its original words.
 */
#include "shell/os_error_text.h"

#include <cerrno>
#include <system_error>

#include "shell/texts.h"

namespace bvd {
namespace {

struct Reason {
    int err;
    std::string_view text;
};

// The values a user meets when opening or saving a file.
constexpr Reason REASONS[] = {
    {ENOENT, texts::REASON_NO_ENTRY},
    {EACCES, texts::REASON_NO_PERMISSION},
    {EPERM, texts::REASON_NOT_PERMITTED},
    {ENOSPC, texts::REASON_NO_SPACE},
    {EDQUOT, texts::REASON_QUOTA},
    {EROFS, texts::REASON_READ_ONLY},
    {EEXIST, texts::REASON_EXISTS},
    {EISDIR, texts::REASON_IS_FOLDER},
    {ENOTDIR, texts::REASON_NOT_FOLDER},
    {ENAMETOOLONG, texts::REASON_NAME_TOO_LONG},
    {EIO, texts::REASON_IO},
    {EMFILE, texts::REASON_PROCESS_FILES},
    {ENFILE, texts::REASON_SYSTEM_FILES},
    {EXDEV, texts::REASON_CROSS_DEVICE},
    {ETXTBSY, texts::REASON_FILE_BUSY},
    {EBUSY, texts::REASON_BUSY},
    {ELOOP, texts::REASON_LINK_LOOP},
    {EFBIG, texts::REASON_FILE_TOO_BIG},
    {ENOMEM, texts::REASON_NO_MEMORY},
    {ENXIO, texts::REASON_NO_DEVICE},
    {ENODEV, texts::REASON_NO_DEVICE},
    {ESTALE, texts::REASON_STALE},
    {ENOTSUP, texts::REASON_NOT_SUPPORTED},
    {EINVAL, texts::REASON_INVALID},
};

}  // namespace

std::string spanish_errno_text(int err) {
    for (const Reason& r : REASONS)
        if (r.err == err) return std::string(r.text);
    return std::system_category().message(err);
}

// Compares whole messages, rebuilt row by row until one matches: in an English locale "No such
// file or directory" gives the ENOENT reason, but with a path in front it matches no row.
std::string spanish_os_text(std::string_view os_text) {
    // The library keeps only the text of an errno value, in the system's words, which are the
    // same words this process gets for the same value.
    for (const Reason& r : REASONS)
        if (os_text == std::system_category().message(r.err)) return std::string(r.text);
    return std::string(os_text);
}

std::string open_failed_message(const VaultError& error) {
    if (error.kind != VaultErrorKind::Io) return std::string(OPEN_FAILED_PREFIX) + error.display();
    return std::string(OPEN_FAILED_PREFIX) + spanish_os_text(error.detail);
}

std::string save_failed_message(const VaultError& error) {
    if (error.kind != VaultErrorKind::Io) return std::string(SAVE_FAILED_PREFIX) + error.display();
    // Tested before the general case because this sentence stands alone, without the prefix the
    // last line would add.
    if (error.detail == OUTPUT_IS_INPUT_TEXT) return std::string(SAVE_ONTO_CONTAINER);
    return std::string(SAVE_FAILED_PREFIX) + spanish_os_text(error.detail);
}

}  // namespace bvd
