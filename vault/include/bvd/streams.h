// Byte streams: the readers and writers every operation reads from and writes to.
#pragma once

#include "bvd/errors.h"
#include "bvd/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace bvd {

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
    // The same inside a folder already open (`dir_fd`, kept open by the caller).
    static Result<FileReader, VaultError> open_at(int dir_fd, const std::string& name);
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

}  // namespace bvd
