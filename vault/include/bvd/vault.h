// The Brimvolder format library: reads and authenticates ".bvd" containers and protected folders.
// Read-only. Every operation returns a value or an error value; nothing here throws to the caller.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "bvd/output_folder.h"

namespace bvd {

// ---------------------------------------------------------------------------------------------
// Result

template <class E>
struct Err {
    E value;
};

template <class E>
Err<std::decay_t<E>> fail(E&& e) {
    return {std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Err<E> e) : v_(std::in_place_index<1>, std::move(e.value)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    E& error() & { return std::get<1>(v_); }
    const E& error() const& { return std::get<1>(v_); }
    E&& error() && { return std::get<1>(std::move(v_)); }

private:
    std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(Err<E> e) : e_(std::move(e.value)) {}

    bool ok() const { return !e_.has_value(); }
    explicit operator bool() const { return ok(); }

    E& error() & { return *e_; }
    const E& error() const& { return *e_; }
    E&& error() && { return std::move(*e_); }

private:
    std::optional<E> e_;
};

// ---------------------------------------------------------------------------------------------
// Errors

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

// ---------------------------------------------------------------------------------------------
// Secrets

// Bytes that must not outlive their use: wiped on destruction, on clear and before any reallocation.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size);
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    ~SecretBytes();

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
    std::span<std::uint8_t> bytes() { return {data_, size_}; }
    void resize(std::size_t size);  // a growth copies into a new block and wipes the old one
    void clear();                   // wipes, keeps nothing

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

inline constexpr std::size_t KEY_SIZE = 32;
using KeyBytes = std::array<std::uint8_t, KEY_SIZE>;

// A 32-byte key (the content key of a container or protected folder, or a slot's key-encryption
// key). Not copyable; moving leaves the source wiped; wiped on destruction.
class DataKey {
public:
    DataKey();
    explicit DataKey(std::span<const std::uint8_t, KEY_SIZE> bytes);
    DataKey(const DataKey&) = delete;
    DataKey& operator=(const DataKey&) = delete;
    DataKey(DataKey&& other) noexcept;
    DataKey& operator=(DataKey&& other) noexcept;
    ~DataKey();

    std::span<const std::uint8_t, KEY_SIZE> bytes() const { return key_; }
    std::span<std::uint8_t, KEY_SIZE> mutable_bytes() { return key_; }
    void wipe();

private:
    KeyBytes key_{};
};

// What this process can still take in memory: the smaller of what the system has free and what
// the process's own limits leave (the largest value when neither is known). Sizes read from input
// are checked against it before anything that large is reserved.
std::uint64_t available_memory();

// ---------------------------------------------------------------------------------------------
// Byte streams

class ByteReader {
public:
    virtual ~ByteReader() = default;
    // Reads up to out.size() bytes; 0 means end of stream. Interrupted reads are retried inside.
    virtual Result<std::size_t, VaultError> read(std::span<std::uint8_t> out) = 0;
    // A reader over bytes already in memory lends them instead of copying: a view of exactly the
    // next `size` bytes, moved past, valid while those bytes live. Empty (and nothing consumed)
    // where the reader cannot; the caller then reads.
    virtual std::span<const std::uint8_t> lend(std::size_t size) {
        (void)size;
        return {};
    }
};

class ByteWriter {
public:
    virtual ~ByteWriter() = default;
    virtual Result<void, VaultError> write(std::span<const std::uint8_t> bytes) = 0;
    virtual Result<void, VaultError> flush() = 0;
};

inline constexpr std::size_t IO_BUFFER_SIZE = 8 * 1024;

// A file opened for reading behind an 8 KiB buffer; large reads bypass the buffer.
class FileReader final : public ByteReader {
public:
    static Result<FileReader, VaultError> open(const std::filesystem::path& path);
    // The file `name` right inside `folder`; neither is followed where it is a symbolic link, so
    // the file read is one that really sits in that folder.
    static Result<FileReader, VaultError> open_inside(const std::filesystem::path& folder, const std::string& name);
    FileReader(FileReader&& other) noexcept;
    FileReader& operator=(FileReader&& other) noexcept;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader() override;
    Result<std::size_t, VaultError> read(std::span<std::uint8_t> out) override;

private:
    explicit FileReader(int fd);
    static Result<FileReader, VaultError> adopt(int fd);
    int fd_ = -1;
    std::vector<std::uint8_t> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

class MemoryReader final : public ByteReader {
public:
    explicit MemoryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    Result<std::size_t, VaultError> read(std::span<std::uint8_t> out) override;
    std::span<const std::uint8_t> lend(std::size_t size) override;
    std::size_t position() const { return pos_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

class MemoryWriter final : public ByteWriter {
public:
    Result<void, VaultError> write(std::span<const std::uint8_t> bytes) override;
    Result<void, VaultError> flush() override { return {}; }
    std::vector<std::uint8_t> bytes;
};

// Passes on the first `limit` bytes written to `out` and swallows the rest, so that a whole stream
// is still read and authenticated while only its start is kept (nothing, with a limit of 0).
class PrefixWriter final : public ByteWriter {
public:
    PrefixWriter(ByteWriter& out, std::uint64_t limit) : out_(out), remaining_(limit) {}
    Result<void, VaultError> write(std::span<const std::uint8_t> bytes) override;
    Result<void, VaultError> flush() override { return out_.flush(); }

private:
    ByteWriter& out_;
    std::uint64_t remaining_;
};

// What an output must never replace: each of `files` under any name (through a symbolic link, or
// a hard link of it) and at its own place even while it does not exist, and any file in each of
// `folders` (a hard link of one elsewhere included). A refused output fails with Io and `refusal`.
// Each is compared by identity (device and inode), never by path, with the folder an output is
// really written into: a bind mount or a link swapped in later reaches the same identities.
struct OutputGuard {
    std::vector<std::filesystem::path> files;
    std::vector<std::filesystem::path> folders;
    std::string refusal;

    // A kept file as found once: its folder, its name there, and the file while it exists.
    struct Place {
        FileId folder;
        std::string name;
        bool exists = false;
        FileId file;
    };
    // The same files and folders, found once (identify()); until then, found at every check.
    bool identified = false;
    std::vector<Place> kept_files;
    std::vector<FileId> kept_folders;
    // Finds the identities now; what does not exist yet keeps only its place.
    void identify();
};

// True when the file a write to `destination` really replaces (the last link followed, the folder
// resolved) is one the guard keeps.
bool guard_refuses(const OutputGuard& guard, const std::filesystem::path& destination);
// True when the open file `fd` (standard output, say) is one the guard keeps: `-o -` appended to
// a store's file or to the container is refused as a path to it is.
bool guard_refuses_descriptor(const OutputGuard& guard, int fd);

// Told the size of each verified piece of plaintext as it is written out (a progress display).
using ProgressFn = std::function<void(std::uint64_t bytes)>;

// What a committed output may do to an entry already at its destination.
enum class Replace {
    Allowed,  // the file there is replaced (as a whole, only at commit)
    Never     // anything there (a symbolic link included) is left alone: create and commit fail with EEXIST
};

// Writes a file so that nothing partial is ever seen under its name: the bytes go to a new
// temporary file in the destination's folder, which commit() flushes and renames onto the
// destination (permission bits 0666 before the umask; a replaced file's own bits). Where the system
// allows it (Linux), that file has no name at all until commit, so a crash or a kill leaves nothing
// behind; elsewhere its hidden name is registered with `temporaries` (if given) for a signal
// handler to remove. Dropped without commit, the temporary file is removed and the destination is
// left exactly as it was. A destination the guard keeps is refused before anything is created.
//
// The destination's folder is opened once, at create(): every later step (the temporary, the
// checks, the commit) happens inside that very folder, so no change of a path component meanwhile
// can redirect the write. With Replace::Never the commit never replaces anything on any filesystem:
// a rename that refuses to replace, else a hard link, else (FAT, exFAT) the final name claimed by an
// exclusive create and the verified file renamed onto that claim (a crash between those two steps
// leaves an empty file under the name, never part of the content). A writer may be made, written
// and committed on any thread; different writers share nothing but `temporaries`.
class SafeFileWriter final : public ByteWriter {
public:
    static Result<SafeFileWriter, VaultError> create(const std::filesystem::path& destination,
                                                     const OutputGuard& guard = {},
                                                     Replace replace = Replace::Allowed,
                                                     TemporaryNames* temporaries = nullptr);
    // The file `name` (one name) inside an open folder; a link there is never followed.
    static Result<SafeFileWriter, VaultError> create_in(const OutputFolder& folder, std::string_view name,
                                                        const OutputGuard& guard, Replace replace,
                                                        TemporaryNames* temporaries = nullptr);
    SafeFileWriter(SafeFileWriter&& other) noexcept;
    SafeFileWriter& operator=(SafeFileWriter&& other) noexcept;
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;
    ~SafeFileWriter() override;

    Result<void, VaultError> write(std::span<const std::uint8_t> bytes) override;
    Result<void, VaultError> flush() override;
    Result<void, VaultError> commit();

    // commit() in two steps, for many files made durable by one sync. finish() writes out what is
    // buffered and leaves the file unnamed (or under its hidden name). publish(), called only once
    // the caller has made the content durable (BatchCommit does), puts the file in place as commit()
    // would, without syncing the file or its folder: the caller syncs the folder afterwards. A
    // failure of either discards the file.
    Result<void, VaultError> finish();
    Result<void, VaultError> publish();

    // After the last write: the file's modification time (seconds since 1970), kept when it is put
    // in place.
    Result<void, VaultError> set_modified(std::uint64_t seconds);
    // The file being written (the same file once it is in place); {} when there is none.
    FileId id() const;

    // The library's own: what a writer holds is made only inside it.
    struct State;
    explicit SafeFileWriter(std::unique_ptr<State> state);

private:
    friend class BatchCommit;
    std::unique_ptr<State> state_;
};

// Finished writers put in place together: one sync of each filesystem they are on makes all their
// contents durable, then each is published in the order added (never before the sync, so a crash
// leaves no name holding part of a file), then each folder that gained a name is synced once.
// `done` runs for each, in order, after all of that, with the file's own outcome; a failure of one
// (its name taken meanwhile, say) leaves the others as they are. At most `max_files` writers
// (each holding a descriptor) or `max_bytes` of content wait; full() says when to commit().
class BatchCommit {
public:
    using Done = std::function<void(Result<void, VaultError>)>;
    static constexpr std::size_t DEFAULT_MAX_FILES = 256;
    static constexpr std::uint64_t DEFAULT_MAX_BYTES = 64ull << 20;

    explicit BatchCommit(std::size_t max_files = DEFAULT_MAX_FILES, std::uint64_t max_bytes = DEFAULT_MAX_BYTES);
    BatchCommit(const BatchCommit&) = delete;
    BatchCommit& operator=(const BatchCommit&) = delete;
    ~BatchCommit();  // whatever still waits is discarded, never published

    // Takes a writer after finish() (called here if it was not); `done` runs now on a failure.
    void add(SafeFileWriter writer, Done done);
    bool full() const { return pending_.size() >= max_files_ || bytes_ >= max_bytes_; }
    bool empty() const { return pending_.empty(); }
    void commit();

private:
    struct Pending {
        SafeFileWriter writer;
        Done done;
        Result<void, VaultError> outcome;
    };
    std::size_t max_files_;
    std::uint64_t max_bytes_;
    std::uint64_t bytes_ = 0;
    std::vector<Pending> pending_;
};

// The whole of `bytes` written through SafeFileWriter.
Result<void, VaultError> write_file_safely(const std::filesystem::path& destination,
                                           std::span<const std::uint8_t> bytes, const OutputGuard& guard = {},
                                           TemporaryNames* temporaries = nullptr);

// ---------------------------------------------------------------------------------------------
// Records

enum class SlotKind { Passphrase, Recovery, Online };

struct KdfParams {
    std::uint32_t m_cost = 0;  // KiB
    std::uint32_t t_cost = 0;  // passes
    std::uint32_t p_cost = 0;  // lanes
};

struct WrappedKey {
    std::string nonce_b64;
    std::string ct_b64;
};

struct KeySlot {
    SlotKind kind = SlotKind::Passphrase;
    KdfParams kdf;
    std::string salt_b64;
    WrappedKey wrapped;
};

struct FileHeader {
    std::vector<KeySlot> slots;
    std::string nonce_prefix_b64;
    std::string original_name;
    std::optional<std::string> export_id;
};

struct VaultHeader {
    std::string magic;
    std::uint16_t version = 0;
    std::vector<KeySlot> slots;
};

struct Node {
    std::uint64_t ino = 0;
    std::uint64_t parent = 0;
    std::string name;
    bool is_dir = false;
    std::string blob_id;
    std::string prefix_b64;
    std::uint64_t size = 0;
    std::uint64_t mtime = 0;
};

struct IndexFile {
    std::uint64_t next_ino = 0;
    std::vector<Node> nodes;
};

// One entry of a folder's listing. The name is a view into the open Vault it was listed from and
// is valid while that Vault lives, unchanged.
struct DirEntry {
    std::string_view name;
    std::uint64_t ino = 0;
    std::uint64_t size = 0;
    std::uint64_t mtime = 0;
    bool is_dir = false;
};

// The strict record reader: one JSON value, exact keys, unknown keys skipped, duplicate and
// missing keys rejected, records given as arrays accepted, unsigned widths checked.
// Errors are Serialization with the reader's plain text.
Result<FileHeader, VaultError> parse_file_header(std::string_view json);
Result<VaultHeader, VaultError> parse_vault_header(std::string_view json);
Result<IndexFile, VaultError> parse_index_file(std::string_view json);

// Strict RFC 4648 Base64 (standard alphabet, "=" padding required, canonical). The error is the
// decoder's plain text.
Result<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Containers

inline constexpr std::size_t NONCE_PREFIX_SIZE = 8;
using NoncePrefix = std::array<std::uint8_t, NONCE_PREFIX_SIZE>;

inline constexpr std::size_t CHUNK_PLAINTEXT_MAX = 65536;
inline constexpr std::size_t CHUNK_TAG_SIZE = 16;
inline constexpr std::size_t CHUNK_CIPHERTEXT_MAX = CHUNK_PLAINTEXT_MAX + CHUNK_TAG_SIZE;

// Reads and checks the preamble and the header; leaves `reader` at the first byte of the stream.
Result<FileHeader, VaultError> read_file_header(ByteReader& reader);
Result<NoncePrefix, VaultError> decode_nonce_prefix(std::string_view nonce_prefix_b64);

// Argon2id (v0x13) of one slot: the 32-byte key-encryption key.
Result<DataKey, VaultError> derive_slot_key(std::span<const std::uint8_t> passphrase,
                                            std::span<const std::uint8_t> salt, const KdfParams& params);
// Tries the passphrase slots in order; any failure of a slot moves on to the next one.
Result<DataKey, VaultError> unlock_data_key(const std::vector<KeySlot>& slots,
                                            std::span<const std::uint8_t> passphrase);

// Appends each verified chunk's plaintext to `out`.
Result<void, VaultError> decrypt_stream_to_memory(const DataKey& key, const NoncePrefix& prefix,
                                                  ByteReader& reader, std::vector<std::uint8_t>& out);
// Writes each verified chunk's plaintext to `writer`, then flushes it after the final chunk.
Result<void, VaultError> decrypt_stream_to_writer(const DataKey& key, const NoncePrefix& prefix,
                                                  ByteReader& reader, ByteWriter& writer);

// A container past its header: the header, the data key it unlocked and its stream's nonce prefix.
struct OpenContainer {
    FileHeader header;
    DataKey key;
    NoncePrefix prefix{};
};
// The steps every whole-container operation starts with: header, unlock, nonce prefix; each
// step's own error as it is. Leaves `container` at the first chunk of the stream.
Result<OpenContainer, VaultError> open_container(ByteReader& container, std::span<const std::uint8_t> passphrase);

// open_container, then every verified chunk's plaintext into `writer` (flushed at the end).
// Returns the header's original_name.
Result<std::string, VaultError> decrypt_container_to_writer(ByteReader& container,
                                                            std::span<const std::uint8_t> passphrase,
                                                            ByteWriter& writer);

// True when both paths name one existing file (symbolic links followed).
bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b);
inline constexpr const char* OUTPUT_IS_INPUT_TEXT = "the output is the encrypted file itself";
// Keeps an encrypted file from being replaced by its own plaintext.
OutputGuard input_guard(const std::filesystem::path& input);

// Returns the header's original_name. The output appears only once the whole stream has verified.
// An output that is the input file itself is refused before anything is written.
Result<std::string, VaultError> decrypt_file_to_path(const std::filesystem::path& input,
                                                     const std::filesystem::path& output,
                                                     std::span<const std::uint8_t> passphrase,
                                                     const ProgressFn& progress = {},
                                                     TemporaryNames* temporaries = nullptr);

struct DecryptedFile {
    std::vector<std::uint8_t> plaintext;
    std::string original_name;
};
Result<DecryptedFile, VaultError> decrypt_file_to_memory(const std::filesystem::path& input,
                                                         std::span<const std::uint8_t> passphrase);

// ---------------------------------------------------------------------------------------------
// Protected folders

inline constexpr std::uint64_t ROOT_INO = 1;

struct OpenFile {
    std::vector<std::uint8_t> content;
    std::uint32_t readers = 0;
};

// One node of the index as the open folder keeps it: the numbers, the name's head for ordering,
// and where the node's text sits in the index text (its strings are read from there when needed).
// The library's own; read a folder through find_node, list_children and the functions below.
struct IndexRecord {
    std::uint64_t ino = 0;
    std::uint64_t parent = 0;
    std::uint64_t size = 0;
    std::uint64_t mtime = 0;
    std::uint64_t head[2] = {0, 0};  // the name's first 16 bytes, big-endian, zero-padded
    std::uint64_t at_and_flags = 0;  // the node's offset in the index text (low 56 bits) and flags
    std::uint32_t name_at = 0;       // the name's offset from the node's start, or its slot in `names`
    std::uint32_t name_size = 0;
};

// An open folder's index: the decrypted index text itself, one record per node ordered by (parent,
// name bytes, position in the index) so that each folder's children are one range, and a flat
// table from each ino to its last record.
struct FolderIndex {
    SecretBytes bytes;                 // holds the index text
    std::size_t text_at = 0;
    std::size_t text_size = 0;
    std::vector<IndexRecord> records;
    std::vector<std::string> names;    // names that are not their own bytes in the text (escaped)
    std::vector<Node> nodes;           // nodes given as records instead of text (an unusual index)
    std::vector<std::uint32_t> by_ino; // open addressing: record positions, or EMPTY
    std::uint64_t seed = 0;            // keys the ino hash, so no index can choose its collisions
    std::size_t ino_count = 0;
};

// An unlocked protected folder. Its key is wiped when it is dropped. Moving it keeps every view it
// gave out valid; it is not copyable.
struct Vault {
    std::filesystem::path root;
    std::vector<KeySlot> slots;
    FolderIndex index;
    std::unordered_map<std::uint64_t, OpenFile> open_files;
    DataKey data_key;
    std::uint64_t next_ino = 2;
    OutputGuard own_files;  // the store's own files, identified when it was opened (store_guard)
};

// Builds the folder's index from an index record, in its array order: for an ino repeated, the
// later node wins; for a name repeated under one parent, the later node is the one listed. The
// root is listed by nobody. Replaces whatever the vault held. Allocation failure is an error.
Result<void, FsError> load_index(Vault& vault, const IndexFile& index);

// A node of an open folder: the last one the index gives for its ino. `name` is a view into the
// Vault, valid while it lives.
struct NodeInfo {
    std::uint64_t ino = 0;
    std::uint64_t parent = 0;
    std::string_view name;
    bool is_dir = false;
    std::uint64_t size = 0;
    std::uint64_t mtime = 0;
};
std::optional<NodeInfo> find_node(const Vault& vault, std::uint64_t ino);
// How many different inos the index names.
std::size_t node_count(const Vault& vault);

Result<Vault, FsError> open_vault(const std::filesystem::path& chosen, std::span<const std::uint8_t> passphrase);
// A folder's entries ordered by the UTF-8 bytes of their names. NotFound for an ino that is no
// folder (nor anybody's parent).
Result<std::vector<DirEntry>, FsError> list_children(const Vault& vault, std::uint64_t ino);
// The same in display order (folders first, then files, each group by the names' bytes).
Result<std::vector<DirEntry>, FsError> list_for_display(const Vault& vault, std::uint64_t ino);

// The first min(requested, limit, content length, 4,294,967,295) bytes of a file's plaintext.
Result<std::vector<std::uint8_t>, FsError> read_node(Vault& vault, std::uint64_t ino, std::uint64_t requested,
                                                     std::uint64_t limit);
// The first min(requested, content length) bytes of a file's plaintext, streamed into `writer` in
// bounded memory (any size). Same errors as read_node; the writer is flushed on success.
Result<void, FsError> stream_node(Vault& vault, std::uint64_t ino, std::uint64_t requested, ByteWriter& writer);
// The store's own files: its header, its index, and anything in its blobs folder.
OutputGuard store_guard(const Vault& vault);
// True when a write to `path` would replace or add one of the store's own files (guard_refuses).
bool is_store_file(const Vault& vault, const std::filesystem::path& path);
inline constexpr const char* OUTPUT_IN_STORE_TEXT = "the output is a file of the protected folder itself";

// stream_node into `destination` through SafeFileWriter: the file appears, complete, only when the
// whole content has verified; a failure leaves no partial file and an existing one untouched. A
// destination among the store's own files is refused. With Replace::Never an entry already at the
// destination gives AlreadyExists, before anything is read or at the final rename. The error says
// which side failed: the node or its blob (Source), or the destination (Destination: refused,
// not created, not written, not put in place; an Inner error is then the writer's own).
Result<void, ExtractError> extract_node(Vault& vault, std::uint64_t ino, std::uint64_t requested,
                                        const std::filesystem::path& destination, Replace replace = Replace::Allowed,
                                        const ProgressFn& progress = {}, TemporaryNames* temporaries = nullptr);
// extract_node up to the last step: the verified file, finished but not yet in place, for a
// BatchCommit (or commit()). Same errors before that step.
Result<SafeFileWriter, ExtractError> extract_node_unpublished(Vault& vault, std::uint64_t ino, std::uint64_t requested,
                                                         const std::filesystem::path& destination, Replace replace,
                                                         const ProgressFn& progress = {},
                                                         TemporaryNames* temporaries = nullptr);
// The same into the file `name` inside a folder already open (a link there never followed).
Result<SafeFileWriter, ExtractError> extract_node_unpublished_in(Vault& vault, std::uint64_t ino,
                                                                 std::uint64_t requested, const OutputFolder& folder,
                                                                 std::string_view name, Replace replace,
                                                                 const ProgressFn& progress = {},
                                                                 TemporaryNames* temporaries = nullptr);

// Display order: folders first, then files; each group by the UTF-8 bytes of the name.
void sort_for_display(std::vector<DirEntry>& entries);
// One entry of the tree as walk_tree reaches it. `depth` is 0 for the root's own entries; a folder
// is `repeated` when its ino was already reached (a folder inside itself, or under several parents):
// it is visited again, but its content only the first time.
struct TreeStep {
    const DirEntry& entry;
    std::size_t depth = 0;
    bool repeated = false;
};
// Visits the whole tree below the root in display order, each folder's content right after it,
// holding only the folders on the way down: any size of tree in bounded memory beside the Vault.
// Stops early when `visit` returns false.
void walk_tree(const Vault& vault, const std::function<bool(const TreeStep&)>& visit);
// The whole tree in walk_tree's order, one line per entry with two spaces of indent per level: a
// folder as "name/", a file as "name<TAB>size" (the size recorded in the index).
std::vector<std::string> tree_lines(const Vault& vault);
// The same lines one at a time, without holding them all: each view is valid during its call.
void for_each_tree_line(const Vault& vault, const std::function<void(std::string_view line)>& line);
// The entry named by its names from the root; NotFound when any name is missing (no names, or an
// empty name, names nothing).
Result<std::uint64_t, FsError> find_names(const Vault& vault, std::span<const std::string> names);
// find_names of the names joined by "/".
Result<std::uint64_t, FsError> find_path(const Vault& vault, std::string_view path);

}  // namespace bvd
