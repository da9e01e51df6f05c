// The chunk stream: flag, length, AES-256-GCM body; repeated until the chunk flagged final.
// Each chunk's nonce is the stream prefix plus its counter and its associated data is the counter
// plus its flag, so chunks cannot be reordered, dropped or re-flagged without failing the tag.
#include "bvd/vault.h"
#include "bvd/contract.h"
#include "no_throw.h"
#include "byte_io.h"
#include "gcm.h"

#include <openssl/crypto.h>

#include <array>
#include <cerrno>
#include <limits>
#include <new>

namespace bvd {
namespace {

constexpr std::uint8_t FLAG_MORE = 0;
constexpr std::uint8_t FLAG_FINAL = 1;

// Where verified plaintext goes. reserve() gives room for one chunk; after the tag check the loop
// calls either deliver() or discard() for that room, with its size.
class PlaintextSink {
public:
    virtual ~PlaintextSink() = default;
    virtual Result<std::uint8_t*, VaultError> reserve(std::size_t size) = 0;
    virtual Result<void, VaultError> deliver(std::size_t size) = 0;
    virtual void discard(std::size_t size) = 0;
    virtual Result<void, VaultError> finish() = 0;
};

// Decrypts straight into the tail of the caller's buffer, so nothing is copied twice.
class MemorySink final : public PlaintextSink {
public:
    explicit MemorySink(std::vector<std::uint8_t>& out) : out_(out) {}
    Result<std::uint8_t*, VaultError> reserve(std::size_t size) override {
        try {
            out_.resize(out_.size() + size);
        } catch (const std::bad_alloc&) {
            return fail(VaultError::io_errno(ENOMEM));
        }
        reserved_ = size;
        return out_.data() + out_.size() - size;
    }
    Result<void, VaultError> deliver(std::size_t size) override {
        BVD_ASSERT(size == reserved_);
        reserved_ = 0;
        return {};
    }
    void discard(std::size_t size) override {
        BVD_ASSERT(size == reserved_ && size <= out_.size());
        reserved_ = 0;
        out_.resize(out_.size() - size);
    }
    Result<void, VaultError> finish() override { return {}; }

private:
    std::vector<std::uint8_t>& out_;
    std::size_t reserved_ = 0;
};

class WriterSink final : public PlaintextSink {
public:
    explicit WriterSink(ByteWriter& writer) : writer_(writer) {}
    ~WriterSink() override { OPENSSL_cleanse(plain_.data(), plain_.size()); }
    Result<std::uint8_t*, VaultError> reserve(std::size_t size) override {
        plain_.resize(size);
        return plain_.data();
    }
    Result<void, VaultError> deliver(std::size_t size) override {
        BVD_ASSERT(size == plain_.size());
        return writer_.write({plain_.data(), size});
    }
    void discard(std::size_t) override {}
    Result<void, VaultError> finish() override { return writer_.flush(); }

private:
    ByteWriter& writer_;
    std::vector<std::uint8_t> plain_;
};

Result<void, VaultError> run_stream(const DataKey& key, const NoncePrefix& prefix, ByteReader& reader,
                                    PlaintextSink& sink) {
    GcmDecryptor gcm(key.bytes());
    if (!gcm.ready()) return fail(VaultError::io_errno(ENOMEM));

    std::array<std::uint8_t, GCM_NONCE_SIZE> nonce{};
    std::copy(prefix.begin(), prefix.end(), nonce.begin());
    std::array<std::uint8_t, 5> aad{};
    std::vector<std::uint8_t> body;  // only for readers that cannot lend

    for (std::uint32_t counter = 0;; ++counter) {
        std::uint8_t flag = 0;
        auto got = read_up_to(reader, {&flag, 1});
        if (!got) return fail(std::move(got).error());
        // A stream may only end right after its final chunk; ending anywhere else means it was cut.
        if (*got == 0) return fail(VaultError::format("stream ended before final chunk"));
        if (flag != FLAG_MORE && flag != FLAG_FINAL) return fail(VaultError::format("invalid chunk flag"));

        std::array<std::uint8_t, 4> length_bytes{};
        got = read_up_to(reader, length_bytes);
        if (!got) return fail(std::move(got).error());
        if (*got < length_bytes.size()) return fail(VaultError::format("truncated chunk length"));
        const std::uint32_t length = load_be32(length_bytes.data());
        if (length > CHUNK_CIPHERTEXT_MAX) return fail(VaultError::format("chunk length out of range"));

        std::span<const std::uint8_t> sealed = reader.lend(length);
        if (sealed.size() != length) {
            body.reserve(CHUNK_CIPHERTEXT_MAX);
            body.resize(length);
            got = read_up_to(reader, body);
            if (!got) return fail(std::move(got).error());
            if (*got < length) return fail(VaultError::format("truncated chunk body"));
            sealed = body;
        }

        // Bodies shorter than a tag cannot verify; they fail as authentication, like any forgery.
        if (length < CHUNK_TAG_SIZE) return fail(VaultError::auth_failed());
        const std::size_t plain_len = length - CHUNK_TAG_SIZE;
        store_be32(nonce.data() + NONCE_PREFIX_SIZE, counter);
        store_be32(aad.data(), counter);
        aad[4] = flag;
        auto room = sink.reserve(plain_len);
        if (!room) return fail(std::move(room).error());
        if (!gcm.open(nonce, aad, sealed, {*room, plain_len})) {
            sink.discard(plain_len);
            return fail(VaultError::auth_failed());
        }
        if (auto d = sink.deliver(plain_len); !d) return fail(std::move(d).error());

        if (counter == std::numeric_limits<std::uint32_t>::max())
            return fail(VaultError::format("chunk counter overflow"));
        // Whatever follows the final chunk is not part of the stream and is never read.
        if (flag == FLAG_FINAL) return sink.finish();
    }
}

}  // namespace

static Result<void, VaultError> decrypt_stream_to_memory_body(const DataKey& key, const NoncePrefix& prefix, ByteReader& reader,
                                                              std::vector<std::uint8_t>& out) {
    MemorySink sink(out);
    return run_stream(key, prefix, reader, sink);
}

Result<void, VaultError> decrypt_stream_to_memory(const DataKey& key, const NoncePrefix& prefix, ByteReader& reader,
                                                  std::vector<std::uint8_t>& out) {
    return without_throwing([&] { return decrypt_stream_to_memory_body(key, prefix, reader, out); });
}

static Result<void, VaultError> decrypt_stream_to_writer_body(const DataKey& key, const NoncePrefix& prefix, ByteReader& reader,
                                                              ByteWriter& writer) {
    WriterSink sink(writer);
    return run_stream(key, prefix, reader, sink);
}

Result<void, VaultError> decrypt_stream_to_writer(const DataKey& key, const NoncePrefix& prefix, ByteReader& reader,
                                                  ByteWriter& writer) {
    return without_throwing([&] { return decrypt_stream_to_writer_body(key, prefix, reader, writer); });
}

}  // namespace bvd
