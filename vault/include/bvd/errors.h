// The library's error values: what failed, with the texts shown to the user.
#pragma once

#include <string>

namespace bvd {

enum class VaultErrorKind { Io, AuthFailed, Format, Kdf, Serialization, Decode };

// `detail` is the operating system's text (Io), the format text (Format), the Argon2 text (Kdf),
// the record reader's text (Serialization) or the Base64 decoder's text (Decode).
struct VaultError {
    VaultErrorKind kind = VaultErrorKind::Io;
    std::string detail;

    // "io error: …", "authentication failed: wrong passphrase or corrupted data",
    // "bad container format: …", "key derivation failed: …", "serialization error: …", "decode error: …"
    std::string display() const;

    static VaultError io(std::string os_text);
    static VaultError io_errno(int err);  // the text of strerror(err)
    static VaultError auth_failed();
    static VaultError format(std::string text);
    static VaultError kdf(std::string text);
    static VaultError serialization(std::string text);
    static VaultError decode(std::string text);
};

enum class FsErrorKind { NotFound, AlreadyExists, NotADirectory, IsADirectory, NotEmpty, AuthFailed, Inner, Io };

struct FsError {
    FsErrorKind kind = FsErrorKind::NotFound;
    VaultError inner;     // Inner only
    std::string io_text;  // Io only: the operating system's text

    // "no such file or directory", …, "authentication failed: wrong passphrase or corrupted vault",
    // the inner error's display text (Inner), the OS text with no prefix (Io)
    std::string display() const;

    static FsError of(FsErrorKind kind);
    static FsError io(std::string os_text);
    // AuthFailed becomes FsError AuthFailed; everything else is wrapped in Inner.
    static FsError from(VaultError e);
};

// Which end of an extraction failed: the file read out of the folder (its node, its blob, their
// authentication) or the output (created, written, flushed or put in place).
enum class FailedSide { Source, Destination };

struct ExtractError {
    FailedSide side = FailedSide::Source;
    FsError error;  // what failed, displayed as it always was

    std::string display() const { return error.display(); }
};

}  // namespace bvd
