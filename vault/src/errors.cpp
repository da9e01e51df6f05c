/*
 * Builds VaultError values and turns them into text for people. The factories fix the kind and
 * store the bare detail; display() adds the wording for that kind only when asked. Errors made
 * from an errno or a refusal also keep that cause as a value, so callers can branch on it without
 * parsing text.
 */
#include "bvd/vault.h"

#include <cerrno>
#include <system_error>

namespace bvd {

std::string VaultError::display() const {
    switch (kind) {
        case VaultErrorKind::Io: return "io error: " + detail;
        // The one case that leaves `detail` out: auth_failed() stores none, and the two causes are
        // told as one.
        case VaultErrorKind::AuthFailed: return "authentication failed: wrong passphrase or corrupted data";
        case VaultErrorKind::Format: return "bad container format: " + detail;
        case VaultErrorKind::Kdf: return "key derivation failed: " + detail;
        case VaultErrorKind::Serialization: return "serialization error: " + detail;
        case VaultErrorKind::Decode: return "decode error: " + detail;
    }
    // A kind with no case above still shows its detail, without a prefix.
    return detail;
}

std::string refusal_text(Refusal refusal) {
    switch (refusal) {
        case Refusal::None: return {};
        case Refusal::OutputIsInput: return OUTPUT_IS_INPUT_TEXT;
        case Refusal::OutputInStore: return OUTPUT_IN_STORE_TEXT;
        case Refusal::Exists: return std::system_category().message(EEXIST);
        case Refusal::NotAFile: return OUTPUT_NOT_A_FILE_TEXT;
    }
    return {};
}

VaultError VaultError::io(std::string text) { return {VaultErrorKind::Io, std::move(text)}; }
// system_category's message is the C library's strerror text, without its thread-safety trap.
VaultError VaultError::io_errno(int err) { return {VaultErrorKind::Io, std::system_category().message(err), err}; }
// refused(Refusal::Exists) carries the same text and errno as io_errno(EEXIST) and differs only in
// `refusal`. Other refusals have errno 0, because no system call failed.
VaultError VaultError::refused(Refusal refusal) {
    return {VaultErrorKind::Io, refusal_text(refusal), refusal == Refusal::Exists ? EEXIST : 0, refusal};
}
VaultError VaultError::auth_failed() { return {VaultErrorKind::AuthFailed, {}}; }
VaultError VaultError::format(std::string text) { return {VaultErrorKind::Format, std::move(text)}; }
VaultError VaultError::kdf(std::string text) { return {VaultErrorKind::Kdf, std::move(text)}; }
VaultError VaultError::serialization(std::string text) { return {VaultErrorKind::Serialization, std::move(text)}; }
VaultError VaultError::decode(std::string text) { return {VaultErrorKind::Decode, std::move(text)}; }

}  // namespace bvd
