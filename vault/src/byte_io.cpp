/*
 * Turns reads that may come back short into whole-buffer reads: read_up_to loops until the buffer
 * is full or the stream ends, and read_exact makes a short total an error.
 */
#include "byte_io.h"

namespace bvd {

Result<std::size_t, VaultError> read_up_to(ByteReader& reader, std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        auto got = reader.read(out.subspan(filled));
        if (!got) return fail(std::move(got).error());
        // Zero bytes means end of stream, so a short count is still success.
        if (*got == 0) break;
        filled += *got;
    }
    return filled;
}

Result<void, VaultError> read_exact(ByteReader& reader, std::span<std::uint8_t> out) {
    auto got = read_up_to(reader, out);
    if (!got) return fail(std::move(got).error());
    if (*got < out.size()) return fail(VaultError::io(UNEXPECTED_EOF_TEXT));
    return {};
}

}  // namespace bvd
