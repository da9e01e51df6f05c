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
    return "no such file or directory";
}

FsError FsError::of(FsErrorKind kind) {
    FsError e;
    e.kind = kind;
    return e;
}

FsError FsError::io(std::string os_text) {
    FsError e;
    e.kind = FsErrorKind::Io;
    e.io_text = std::move(os_text);
    return e;
}

FsError FsError::from(VaultError e) {
    if (e.kind == VaultErrorKind::AuthFailed) return of(FsErrorKind::AuthFailed);
    FsError out;
    out.kind = FsErrorKind::Inner;
    out.inner = std::move(e);
    return out;
}

}  // namespace bvd
