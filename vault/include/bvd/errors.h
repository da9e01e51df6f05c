// The library's error values: what failed, with the texts shown to the user and the facts behind
// them (the system's error number, what the writer refused), so callers decide by the facts and
// never by the texts.
#pragma once

#include <string>

namespace bvd {

// What a writer refused to do, before anything was written. The text stays each error's own.
enum class Refusal {
    None,
    OutputIsInput,  // the output is the encrypted file it comes from (any name of it)
    OutputInStore,  // the output is a file of the protected folder, or would add one to it
    Exists,         // Replace::Never and something (a link included) is already at the destination
    NotAFile,       // Replace::FilesOnly and a pipe, socket or device is at the destination
};

// "the output is the encrypted file itself", "the output is a file of the protected folder
// itself", the system's text for EEXIST, "the output is not a regular file"; "" for None.
std::string refusal_text(Refusal refusal);

enum class VaultErrorKind { Io, AuthFailed, Format, Kdf, Serialization, Decode };

// `detail` is the operating system's text (Io), the format text (Format), the Argon2 text (Kdf),
// the record reader's text (Serialization) or the Base64 decoder's text (Decode).
struct VaultError {
    VaultErrorKind kind = VaultErrorKind::Io;
    std::string detail;
    int os_errno = 0;                 // Io: the errno value that caused it; 0 when none did
    Refusal refusal = Refusal::None;  // Io: what the writer refused, if that is what failed

    // "io error: …", "authentication failed: wrong passphrase or corrupted data",
    // "bad container format: …", "key derivation failed: …", "serialization error: …", "decode error: …"
    std::string display() const;

    static VaultError io(std::string text);  // an Io failure no errno value stands for
    static VaultError io_errno(int err);     // the text of strerror(err), and err
    static VaultError refused(Refusal refusal);  // refusal_text(refusal); EEXIST for Exists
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
    int os_errno = 0;                 // Io only, as VaultError's
    Refusal refusal = Refusal::None;  // Io only, as VaultError's

    // "no such file or directory", …, "authentication failed: wrong passphrase or corrupted vault",
    // the inner error's display text (Inner), the OS text with no prefix (Io)
    std::string display() const;

    static FsError of(FsErrorKind kind);
    static FsError io(std::string text);
    static FsError io_errno(int err);
    static FsError refused(Refusal refusal);
    // An Io error's text and facts, shown with no prefix.
    static FsError io_from(VaultError e);
    // AuthFailed becomes FsError AuthFailed; everything else is wrapped in Inner.
    static FsError from(VaultError e);
};

// The facts wherever an FsError keeps them: its own (Io) or its inner error's (Inner).
int os_errno_of(const FsError& e);
Refusal refusal_of(const FsError& e);

// Which end of an extraction failed: the file read out of the folder (its node, its blob, their
// authentication) or the output (created, written, flushed or put in place).
enum class FailedSide { Source, Destination };

struct ExtractError {
    FailedSide side = FailedSide::Source;
    FsError error;  // what failed, displayed as it always was

    std::string display() const { return error.display(); }
};

}  // namespace bvd
