// A whole container from its first byte: preamble, header, nonce prefix and chunk stream, decrypted
// with the fixed key through both loops, which must agree on every input.
#include <bvd/vault.h>

#include <cstdlib>

#include "fuzz_key.h"

namespace {

struct Outcome {
    bool ok = false;
    bvd::VaultErrorKind kind{};
    std::string detail;
    std::vector<std::uint8_t> plaintext;
};

template <class Decrypt>
Outcome run(Decrypt&& decrypt) {
    Outcome o;
    auto result = decrypt(o.plaintext);
    o.ok = result.ok();
    if (!o.ok) {
        o.kind = result.error().kind;
        o.detail = result.error().detail;
    }
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    bvd::MemoryReader header_reader(input);
    auto header = bvd::read_file_header(header_reader);
    if (!header) {
        (void)header.error().display();
        return 0;
    }
    bvd::NoncePrefix prefix = bvd::fuzz::FALLBACK_PREFIX;
    if (auto decoded = bvd::decode_nonce_prefix(header->nonce_prefix_b64)) prefix = *decoded;

    const auto stream = input.subspan(header_reader.position());
    const bvd::DataKey key(bvd::fuzz::FIXED_KEY);

    const Outcome to_memory = run([&](std::vector<std::uint8_t>& out) {
        bvd::MemoryReader reader(stream);
        return bvd::decrypt_stream_to_memory(key, prefix, reader, out);
    });
    const Outcome to_writer = run([&](std::vector<std::uint8_t>& out) {
        bvd::MemoryReader reader(stream);
        bvd::MemoryWriter writer;
        auto result = bvd::decrypt_stream_to_writer(key, prefix, reader, writer);
        out = std::move(writer.bytes);
        return result;
    });

    // Same bytes delivered before the same verdict, whichever loop ran.
    if (to_memory.ok != to_writer.ok || to_memory.plaintext != to_writer.plaintext) std::abort();
    if (!to_memory.ok && (to_memory.kind != to_writer.kind || to_memory.detail != to_writer.detail)) std::abort();
    // A chunk holds at most CHUNK_PLAINTEXT_MAX bytes, so the output can never outgrow the input.
    if (to_memory.plaintext.size() > stream.size()) std::abort();
    return 0;
}
