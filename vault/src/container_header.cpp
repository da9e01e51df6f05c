// The container preamble (magic, version, header length) and its JSON header.
#include "bvd/vault.h"
#include "no_throw.h"
#include "byte_io.h"

#include <array>
#include <cstring>

namespace bvd {
namespace {

constexpr std::array<std::uint8_t, 4> MAGIC = {'B', 'V', 'D', 'X'};
constexpr std::uint16_t FORMAT_VERSION = 2;
// Inclusive limit on the length field, which could otherwise ask for almost 4 GiB: 65536 is
// accepted, 65537 is refused before any memory is allocated for the header.
constexpr std::uint32_t MAX_HEADER_LEN = 65536;

}  // namespace

// The fixed part is ten bytes: four of magic, two of version, four of length. On success the
// reader stands right after the JSON, where the encrypted stream follows.
static Result<FileHeader, VaultError> read_file_header_body(ByteReader& reader) {
    // Anything that does not start with the whole magic is simply not ours, however it ends.
    std::array<std::uint8_t, 4> magic{};
    auto got = read_up_to(reader, magic);
    // `got` is tested first because `*got` may only be read when the read succeeded.
    if (!got || *got < magic.size() || magic != MAGIC)
        return fail(VaultError::format("not a Brimvolder container"));

    std::array<std::uint8_t, 2> version_bytes{};
    if (auto r = read_exact(reader, version_bytes); !r) return fail(std::move(r).error());
    // Big-endian, widened before the shift: bytes 00 02 give 2, bytes 01 00 give 256.
    const unsigned version = (unsigned{version_bytes[0]} << 8) | version_bytes[1];
    if (version != FORMAT_VERSION) return fail(VaultError::format("unsupported format version " + std::to_string(version)));

    std::array<std::uint8_t, 4> length_bytes{};
    if (auto r = read_exact(reader, length_bytes); !r) return fail(std::move(r).error());
    const std::uint32_t header_len = load_be32(length_bytes.data());
    if (header_len == 0 || header_len > MAX_HEADER_LEN) return fail(VaultError::format("invalid header length"));

    std::string header(header_len, '\0');
    auto header_span = std::span(reinterpret_cast<std::uint8_t*>(header.data()), header.size());
    if (auto r = read_exact(reader, header_span); !r) return fail(std::move(r).error());
    return parse_file_header(header);
}

Result<FileHeader, VaultError> read_file_header(ByteReader& reader) {
    return without_throwing([&] { return read_file_header_body(reader); });
}

static Result<NoncePrefix, VaultError> decode_nonce_prefix_body(std::string_view nonce_prefix_b64) {
    auto bytes = base64_decode(nonce_prefix_b64);
    if (!bytes) return fail(VaultError::decode(std::move(bytes).error()));
    // The copy below takes the full prefix size whatever was decoded, so a shorter decoding would
    // be read past its end and a longer one silently cut.
    if (bytes->size() != NONCE_PREFIX_SIZE) return fail(VaultError::format("invalid nonce prefix"));
    NoncePrefix prefix{};
    std::memcpy(prefix.data(), bytes->data(), prefix.size());
    return prefix;
}

Result<NoncePrefix, VaultError> decode_nonce_prefix(std::string_view nonce_prefix_b64) {
    return without_throwing([&] { return decode_nonce_prefix_body(nonce_prefix_b64); });
}

}  // namespace bvd
