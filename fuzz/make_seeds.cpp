// Writes the seed corpora of the fuzz targets into OUT/<target>/: the vector containers as they are,
// their header texts, the vector folders' headers and decrypted indexes, the Base64 texts found in
// them, a few texts, and containers sealed under the fixed key so that mutations reach the stream.
#include <bvd/vault.h>

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <string>

#include "fuzz_key.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened comes back empty; the callers' size checks then skip it.
Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_text(const fs::path& path, std::string_view text) {
    write_file(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// EVP_EncodeBlock also writes a terminating NUL, hence the extra byte, and returns the length
// without it. Eight bytes need 4 * 3 + 1 = 13 bytes of room and give 12 characters.
std::string base64(std::span<const std::uint8_t> bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Big-endian, the order in which main reads the header length back.
void put_u32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// AES-256-GCM with a 12-byte nonce: ciphertext followed by the 16-byte tag.
Bytes seal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> aad,
           std::span<const std::uint8_t> plaintext) {
    Bytes out(plaintext.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce.data());
    // Associated data is passed with a null output and has to go in before the plaintext.
    if (!aad.empty()) EVP_EncryptUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size()));
    if (!plaintext.empty()) EVP_EncryptUpdate(ctx, out.data(), &len, plaintext.data(), static_cast<int>(plaintext.size()));
    // GCM keeps the plaintext's length, so the final call writes no bytes here; it completes the
    // tag, which can be fetched only afterwards into the last 16 bytes.
    EVP_EncryptFinal_ex(ctx, out.data() + plaintext.size(), &len);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + plaintext.size());
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// Opens nonce (12 bytes), ciphertext and tag (16 bytes) laid end to end, with no associated data.
// The least valid size is 28, an empty body; 100 bytes hold 72 of ciphertext. Empty result when
// the tag does not match.
std::optional<Bytes> unseal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> sealed) {
    if (sealed.size() < 28) return std::nullopt;
    const auto nonce = sealed.first(12);
    const auto body = sealed.subspan(12, sealed.size() - 28);
    Bytes tag(sealed.end() - 16, sealed.end());
    Bytes out(body.size());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce.data());
    if (!body.empty()) EVP_DecryptUpdate(ctx, out.data(), &len, body.data(), static_cast<int>(body.size()));
    // The expected tag must be set before the final call, which is where it is compared.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data());
    const bool ok = EVP_DecryptFinal_ex(ctx, out.data() + body.size(), &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return std::nullopt;
    return out;
}

// A chunk stream of `plaintext` cut at `chunk` bytes, the last piece flagged final.
Bytes chunk_stream(std::span<const std::uint8_t> plaintext, const bvd::NoncePrefix& prefix, std::size_t chunk,
                   bool with_final = true) {
    Bytes out;
    std::uint32_t counter = 0;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t n = std::min(chunk, plaintext.size() - pos);
        // Only a piece shorter than `chunk` ends the stream, so a plaintext that fills its chunks
        // exactly gets an extra empty one: 65536 bytes at 65536 give a full chunk and then an
        // empty final chunk. Empty plaintext gives a single empty chunk.
        const bool last = pos + n == plaintext.size() && n < chunk;
        // Without `with_final` the same chunks are written but none carries the flag, so the
        // stream never says that it ended.
        const std::uint8_t flag = (last && with_final) ? 1 : 0;
        // The 8-byte prefix and the 4-byte counter make the 12-byte nonce, different for each
        // chunk of a stream.
        Bytes nonce(prefix.begin(), prefix.end());
        put_u32(nonce, counter);
        // Counter and flag are authenticated with the chunk, so a moved chunk or a changed flag
        // fails its tag.
        Bytes aad;
        put_u32(aad, counter);
        aad.push_back(flag);
        const Bytes body = seal(bvd::fuzz::FIXED_KEY, nonce, aad, plaintext.subspan(pos, n));
        // The frame is flag, length, body, and the length includes the tag: 100 bytes of plaintext
        // are announced as 116 and take 121 bytes in the stream.
        out.push_back(flag);
        put_u32(out, static_cast<std::uint32_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
        pos += n;
        ++counter;
        if (last) return out;
    }
}

Bytes container(std::string_view header_json, std::span<const std::uint8_t> stream) {
    // Six fixed bytes and a 4-byte length put the header text at offset 10, where main looks for
    // it in the vector containers.
    Bytes out{'B', 'V', 'D', 'X', 0, 2};
    put_u32(out, static_cast<std::uint32_t>(header_json.size()));
    out.insert(out.end(), header_json.begin(), header_json.end());
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

void fixed_key_containers(const fs::path& dir) {
    const bvd::NoncePrefix prefix = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::string header = R"({"slots":[],"nonce_prefix_b64":")" + base64(prefix) + R"(","original_name":"seed.bin"})";
    // The same kind of header with its fields given by position in an array instead of by name.
    const std::string array_header = R"([[],")" + base64(prefix) + R"(","nota.txt",null])";
    struct Case {
        std::size_t size, chunk;
        bool final;
    };
    // Sizes around the chunk limits: empty, a single byte, one exact chunk, a second chunk of 4464
    // bytes, seven chunks of 700 plus one of 100, and a stream left without its final flag.
    const Case cases[] = {{0, 65536, true},  {1, 65536, true},     {100, 65536, true}, {65536, 65536, true},
                          {70000, 65536, true}, {5000, 700, true}, {300, 100, false}};
    for (const auto& c : cases) {
        Bytes plain(c.size);
        // A fixed pattern rather than random bytes, so each run writes the same seeds.
        for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 31 + 7);
        const Bytes stream = chunk_stream(plain, prefix, c.chunk, c.final);
        const std::string name = "fixed_" + std::to_string(c.size) + "_" + std::to_string(c.chunk) + (c.final ? "" : "_open");
        write_file(dir / (name + ".bvd"), container(header, stream));
        // One case is also written with the array header and four stray bytes after the final
        // chunk.
        if (c.size == 100) {
            Bytes garbage = container(array_header, stream);
            garbage.insert(garbage.end(), {0xde, 0xad, 0xbe, 0xef});
            write_file(dir / "fixed_array_header_trailing.bvd", garbage);
        }
    }
}

// Group 1 is the text between the quotes. The regex is static because the iterators in main keep a
// pointer to it, which a temporary would leave dangling.
const std::regex& b64_field() {
    static const std::regex re(R"re("[a-z_]*_b64"\s*:\s*"([^"]*)")re");
    return re;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_make_seeds OUT_DIR\n";
        return 2;
    }
    const fs::path out = argv[1];
    // The folders must exist first, since write_file opens its target without creating parents.
    for (const char* target : {"fuzz_container", "fuzz_records", "fuzz_index", "fuzz_base64", "fuzz_preview"})
        fs::create_directories(out / target);
    const fs::path vectors = BVD_VECTORS_DIR;
    // Canonical and refused texts side by side: "Zg==" is the one spelling of its byte, while
    // "Zh==" sets leftover bits that must be zero. The set drops duplicates once the fields found
    // below are added.
    std::set<std::string> b64_texts{"", "AAAAAAAAAAA=", "AQIDBAUGBwg=", "Zm9v", "Zg==", "Zm8=", "Zh==", "Zm9=", "=AAA"};
    std::vector<std::string> json_texts;

    for (const auto& entry : fs::directory_iterator(vectors / "containers")) {
        const Bytes bytes = read_file(entry.path());
        fs::copy_file(entry.path(), out / "fuzz_container" / entry.path().filename(), fs::copy_options::overwrite_existing);
        if (bytes.size() > 10) {
            // The announced length is capped at what follows offset 10, so a cut vector cannot
            // cause a read past its end: a 50-byte file announcing 4096 yields 40 bytes. The first
            // byte is widened before its shift because a value of 0x80 or more would not fit an
            // int.
            const std::size_t len = std::min<std::size_t>(
                bytes.size() - 10, (std::size_t{bytes[6]} << 24) | (bytes[7] << 16) | (bytes[8] << 8) | bytes[9]);
            json_texts.emplace_back(bytes.begin() + 10, bytes.begin() + 10 + static_cast<std::ptrdiff_t>(len));
        }
    }
    fixed_key_containers(out / "fuzz_container");

    // Has to open the vector folders' key slots; where it does not, only the header text becomes a
    // seed.
    const std::string passphrase = "correct horse battery staple";
    const auto pass = std::span(reinterpret_cast<const std::uint8_t*>(passphrase.data()), passphrase.size());
    for (const auto& entry : fs::recursive_directory_iterator(vectors / "vaults")) {
        if (entry.path().filename() != "BRIMVOLDER" || !entry.is_regular_file()) continue;
        const Bytes header_bytes = read_file(entry.path());
        // Kept before parsing, so a header that the parser refuses still becomes a record seed.
        json_texts.emplace_back(header_bytes.begin(), header_bytes.end());
        auto header = bvd::parse_vault_header(json_texts.back());
        if (!header) continue;
        auto key = bvd::unlock_data_key(header->slots, pass);
        const fs::path index_path = entry.path().parent_path() / "index";
        if (!key || !fs::exists(index_path)) continue;
        if (auto plain = unseal(key->bytes(), read_file(index_path))) {
            json_texts.emplace_back(plain->begin(), plain->end());
            // The folder's path below "vaults" names the seed, with slashes flattened: "a/b"
            // becomes "a_b.json".
            const std::string name = entry.path().parent_path().lexically_relative(vectors / "vaults").string();
            write_file(out / "fuzz_index" / (std::regex_replace(name, std::regex("/"), "_") + ".json"), *plain);
        }
    }

    // Shapes a hostile index takes: folders in a loop, a node inside itself, a chain, ino 1 re-parented.
    write_text(out / "fuzz_index" / "loop.json",
               R"({"next_ino":5,"nodes":[{"ino":1,"parent":1,"name":"","is_dir":true},)"
               R"({"ino":2,"parent":3,"name":"a","is_dir":true},{"ino":3,"parent":2,"name":"b","is_dir":true},)"
               R"({"ino":4,"parent":4,"name":"self","is_dir":true},{"ino":2,"parent":1,"name":"a","is_dir":true}]})");
    // Folders 2 to 39, each inside the one before, make a tree 38 folders deep; a file written in
    // the array form sits at the bottom.
    std::string chain = R"({"next_ino":40,"nodes":[)";
    for (int i = 2; i < 40; ++i)
        chain += (i > 2 ? "," : "") + std::string(R"({"ino":)") + std::to_string(i) + R"(,"parent":)" +
                 std::to_string(i - 1) + R"(,"name":"d)" + std::to_string(i) + R"(","is_dir":true})";
    chain += R"(,[40,39,"f.txt",false,"b1","AAAAAAAAAAA=",12,0]]})";
    write_text(out / "fuzz_index" / "chain.json", chain);

    for (std::size_t i = 0; i < json_texts.size(); ++i) {
        // Runs after both vector loops, so the Base64 fields of each collected text reach the set
        // before it is written out.
        write_text(out / "fuzz_records" / ("record_" + std::to_string(i) + ".json"), json_texts[i]);
        for (std::sregex_iterator it(json_texts[i].begin(), json_texts[i].end(), b64_field()), end; it != end; ++it)
            b64_texts.insert((*it)[1].str());
    }
    int n = 0;
    for (const auto& text : b64_texts) write_text(out / "fuzz_base64" / ("b64_" + std::to_string(n++)), text);

    // Preview: an odd first byte selects text, an even one a picture (pictures come from run-all).
    write_text(out / "fuzz_preview" / "text_ascii", "\x01hola, mundo\n");
    // The literal is split because a hex escape takes in every hex digit after it: "\x01a" would
    // be the single byte 0x1a.
    write_text(out / "fuzz_preview" / "text_utf8", "\x01" "a\xc3\xb1o \xe2\x82\xac \xf0\x9f\x94\x92\n");
    // Invalid UTF-8 on purpose: an encoded surrogate (ED A0 80) and an overlong "/" (C0 AF).
    write_text(out / "fuzz_preview" / "text_bad", "\x01" "abc\xed\xa0\x80\xc0\xaf");
    // The explicit length keeps the leading zero byte, which would otherwise end the string at
    // once; as a selector it picks a picture with the smallest texture limit, 64.
    write_text(out / "fuzz_preview" / "image_bmp_sig", std::string("\x00" "BM", 3));
    std::cout << "seeds written to " << out << "\n";
    return 0;
}
