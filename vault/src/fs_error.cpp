// The protected-folder error and its fixed display texts.
#include "bvd/vault.h"

#include <utility>

namespace bvd {

std::string FsError::display() const {
    switch (kind) {
        case FsErrorKind::NotFound: return "no such file or directory";
        case FsErrorKind::AlreadyExists: return "already exists";
        case FsErrorKind::NotADirectory: return "not a directory";
        case FsErrorKind::IsADirectory: return "is a directory";
        case FsErrorKind::NotEmpty: return "directory not empty";
        case FsErrorKind::AuthFailed: return "authentication failed: wrong passphrase or corrupted vault";
        case FsErrorKind::Inner: return inner.display();
        case FsErrorKind::Io: return io_text;
    }
    // Reached only when kind holds a value outside the cases above, each of which returns.
    return "no such file or directory";
}

FsError FsError::of(FsErrorKind kind) {
    FsError e;
    e.kind = kind;
    return e;
}

FsError FsError::io(std::string text) {
    FsError e;
    e.kind = FsErrorKind::Io;
    e.io_text = std::move(text);
    return e;
}

FsError FsError::io_errno(int err) { return io_from(VaultError::io_errno(err)); }
FsError FsError::refused(Refusal refusal) { return io_from(VaultError::refused(refusal)); }

// The result is of kind Io whatever kind `e` had, with its detail as the display text. io() sets
// only the text, so the errno and the refusal are carried over separately.
FsError FsError::io_from(VaultError e) {
    FsError out = io(std::move(e.detail));
    out.os_errno = e.os_errno;
    out.refusal = e.refusal;
    return out;
}

// An errno can sit in two places: io_from() copies it to the top level, while from() leaves it
// inside the wrapped error. Any other kind gives 0.
int os_errno_of(const FsError& e) {
    if (e.kind == FsErrorKind::Io) return e.os_errno;
    if (e.kind == FsErrorKind::Inner && e.inner.kind == VaultErrorKind::Io) return e.inner.os_errno;
    return 0;
}

Refusal refusal_of(const FsError& e) {
    if (e.kind == FsErrorKind::Io) return e.refusal;
    if (e.kind == FsErrorKind::Inner && e.inner.kind == VaultErrorKind::Io) return e.inner.refusal;
    return Refusal::None;
}

// An authentication failure becomes the plain AuthFailed kind and loses its detail; everything
// else, Io included, is kept whole in `inner`, where os_errno_of and refusal_of look for it.
FsError FsError::from(VaultError e) {
    if (e.kind == VaultErrorKind::AuthFailed) return of(FsErrorKind::AuthFailed);
    FsError out;
    out.kind = FsErrorKind::Inner;
    out.inner = std::move(e);
    return out;
}

}  // namespace bvd
