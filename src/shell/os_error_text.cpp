/*
 * Turns a failed open or save into one sentence: a prefix, then the most specific reason the error
 * carries. For I/O errors a refusal comes before the errno value, and the errno value before the
 * library's text. A file system error is first reduced to a vault error, so both kinds of save
 * failure are worded by the same code.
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
#if EOPNOTSUPP != ENOTSUP
    {EOPNOTSUPP, texts::REASON_NOT_SUPPORTED},  // one value on Linux, two on Apple
#endif
    {EINVAL, texts::REASON_INVALID},
};

}  // namespace

std::string spanish_errno_text(int err) {
    // The first matching row wins, so a second row for the same value would never be reached.
    for (const Reason& r : REASONS)
        if (r.err == err) return std::string(r.text);
    return std::system_category().message(err);
}

namespace {

// The reason after the prefix: each refusal in the screens' own words, an errno value in Spanish,
// and otherwise the library's text.
std::string reason_of(const VaultError& error) {
    // Refusal and errno are consulted for I/O errors only; other kinds word themselves.
    if (error.kind != VaultErrorKind::Io) return error.display();
    switch (error.refusal) {
        case Refusal::OutputInStore: return std::string(SAVE_INTO_STORE_REASON);
        case Refusal::Exists: return spanish_errno_text(EEXIST);
        case Refusal::NotAFile: return std::string(texts::REASON_NOT_A_FILE);
        case Refusal::OutputIsInput:  // a whole sentence of its own: see save_failed_message
        case Refusal::None: break;
    }
    // Zero means no errno was recorded; looking it up would give the system's message for success
    // as the reason.
    if (error.os_errno != 0) return spanish_errno_text(error.os_errno);
    return error.detail;
}

}  // namespace

std::string open_failed_message(const VaultError& error) { return std::string(OPEN_FAILED_PREFIX) + reason_of(error); }

std::string save_failed_message(const VaultError& error) {
    // Tested before the prefix is added, because this sentence replaces prefix and reason
    // together.
    if (error.kind == VaultErrorKind::Io && error.refusal == Refusal::OutputIsInput) return std::string(SAVE_ONTO_CONTAINER);
    return std::string(SAVE_FAILED_PREFIX) + reason_of(error);
}

std::string save_failed_message(const FsError& error) {
    if (error.kind == FsErrorKind::Inner) return save_failed_message(error.inner);
    if (error.kind != FsErrorKind::Io) return std::string(SAVE_FAILED_PREFIX) + error.display();
    // The text alone would lose the facts the wording is chosen by: without the two assignments
    // below, neither the errno table nor the refusals would be reached from here.
    VaultError io = VaultError::io(error.io_text);
    io.os_errno = error.os_errno;
    io.refusal = error.refusal;
    return save_failed_message(io);
}

}  // namespace bvd
